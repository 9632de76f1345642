/*
 * Prints a table in its text form, building each line in one reused string before writing it to
 * the stream.
 */
#include <ostream>
#include <vector>

#include "format/text_form.hpp"
#include "natjoin/table.hpp"
#include "table/table_internals.hpp"

namespace natjoin {

std::ostream& operator<<(std::ostream& out, const Table& table) {
  // Throws on a malformed table before the first byte is written.
  const std::size_t count = checkedWidth(table);

  std::string line;
  StringSink sink{line};
  writeHeaderLine(sink, table.getName(), table.attribList(), table.typeList(), count, "\n");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  // Without attributes the header line is the whole output, even if the table has rows.
  if (count == 0) return out;

  std::vector<std::string_view> values;
  for (std::int32_t r = 0; r < table.getRowNum(); ++r) {
    values.clear();
    for (std::size_t k = 0; k < count; ++k) values.push_back(table.value(r, k));
    line.clear();
    writeValueLine(sink, values, count, "\n");
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return out;
}

}  // namespace natjoin

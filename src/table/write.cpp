#include <ostream>
#include <vector>

#include "format/text_form.hpp"
#include "natjoin/table.hpp"

namespace natjoin {

std::ostream& operator<<(std::ostream& out, const Table& table) {
  const std::int32_t declared = table.getAttribNum();
  if (declared < 0) throw TableError("table " + table.getName() + " has a negative attribute count");
  const auto count = static_cast<std::size_t>(declared);
  if (table.attribList().size() < count || table.typeList().size() < count) {
    throw TableError("table " + table.getName() + " has fewer attributes than it declares");
  }
  for (std::int32_t r = 0; count > 0 && r < table.getRowNum(); ++r) {
    if (table.rowSize(r) < count) {
      throw TableError("row " + std::to_string(r) + " of table " + table.getName() +
                       " has fewer values than the table declares");
    }
  }

  std::string line;
  StringSink sink{line};
  writeHeaderLine(sink, table.getName(), table.attribList(), table.typeList(), count, "\n");
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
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

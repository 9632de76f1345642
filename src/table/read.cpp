#include "read.hpp"

#include <limits>
#include <span>
#include <string>
#include <vector>

#include "block.hpp"
#include "header_line.hpp"
#include "split.hpp"
#include "table_error.hpp"

namespace natjoin {

std::optional<Table> readTable(LineReader& in) {
  const auto block = readBlock(in);
  if (!block) return std::nullopt;
  HeaderLine header = parseHeader(block->header);
  if (header.declared > std::numeric_limits<std::int32_t>::max()) {
    throw TableError("header line declares more than 2147483647 attributes");
  }
  Table table(std::string(header.name), static_cast<std::int32_t>(header.declared));
  table.setAttribs(std::move(header.names), std::move(header.types));
  LineReader rows(block->body);
  std::vector<std::string_view> values;
  while (const auto line = rows.next()) {
    values.clear();
    splitAtCommas(*line, values);
    table.insertRow(std::span<const std::string_view>(values));
  }
  return table;
}

}  // namespace natjoin

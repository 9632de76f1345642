#pragma once

#include <cstddef>
#include <string_view>

#include "natjoin/table.hpp"

namespace natjoin {

// What natjoin's own code needs of a Table beyond its public interface.
struct TableInternals {
  // Every value of the table lies within these bytes.
  static std::string_view storage(const Table& table) noexcept { return table.bytes_; }
};

// The declared attribute count of a table that holds at least that many
// attribute names and types, and values in every row: what the join and
// the text form need. Throws TableError otherwise, naming the table.
std::size_t checkedWidth(const Table& table);

}  // namespace natjoin

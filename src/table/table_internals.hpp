#pragma once

#include <cstddef>
#include <string_view>

#include "natjoin/table.hpp"

namespace natjoin {

// The declared attribute count of a table that holds at least that many
// attribute names and types, and values in every row: what the join and
// the text form need. Throws TableError otherwise, naming the table.
std::size_t checkedWidth(const Table& table);

}  // namespace natjoin

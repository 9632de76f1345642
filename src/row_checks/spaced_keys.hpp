#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "checks/operand.hpp"
#include "findings/warnings.hpp"
#include "format/byte_source.hpp"

namespace natjoin {

// A column of a named table: where the values of a step's key come from.
struct KeyColumn {
  const Operand* table = nullptr;
  std::uint32_t column = 0;
};

// Warns of join step `step` (counted from 1), which gives no rows, when a
// value of the key that `left` and `right` hold equals one of the other's
// once the spaces and tabs around both are stripped: "Bob, 2" holds " 2",
// which pairs with no "2". Returns whether it warned.
//
// Made only once a step is known to give no rows, and bounded whatever the
// tables' sizes: at most kHashed rows of the table with fewer rows are
// hashed, and at most kScanned rows of the other are looked up. The left
// column's table is that of the value, not the rows that reached the
// step, so the warning says what the values are, not what the step
// would have given.
bool warnSpacedKey(const std::string& file, const ByteSource& input, std::size_t step, KeyColumn left,
                   KeyColumn right, Warnings& warnings);

inline constexpr std::size_t kHashed = std::size_t{1} << 16;
inline constexpr std::size_t kScanned = std::size_t{1} << 20;

}  // namespace natjoin

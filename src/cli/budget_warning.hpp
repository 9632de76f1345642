#pragma once

#include <cstdint>
#include <string>

namespace natjoin {

// The warning for a memory budget (-S, as `given`) below what every run
// keeps for its buffers, whatever its tables: such a run uses more than
// the budget, and the warning says how much. Empty for any other budget.
std::string budgetWarning(const std::string& given, std::uint64_t budget, unsigned threads);

}  // namespace natjoin

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/run.hpp"

namespace natjoin {

// How the query is evaluated, step by step, with the counts that running
// it or counting gave: each step's attribute pairs, grouped by attribute, the
// attributes that share a name but differ in type, the warnings about its
// table and about the step, and the rows. Costs the width of each step's
// right operand, not the result's.
std::string explain(const Run& checked, const std::vector<std::uint64_t>& counts);

}  // namespace natjoin

#pragma once

#include <cstddef>
#include <span>

#include "format/block.hpp"
#include "join/attributes.hpp"
#include "query/operand.hpp"
#include "query/warnings.hpp"

namespace natjoin {

// Warns of join step `step` (counted from 1), a Cartesian product, when its
// operands share an attribute name all the same: the types differ (often
// only in case), the usual reason that a join meant to be natural becomes
// a product. `left` indexes the left operand's attributes, and origin[p]
// is the named table that left position p comes from. Costs the right
// operand's width.
void warnTypeMismatch(std::size_t step, const AttributeIndex& left, std::span<const TableBlock* const> origin,
                      const Operand& right, Warnings& warnings);

}  // namespace natjoin

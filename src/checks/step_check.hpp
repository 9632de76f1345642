#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "checks/operand.hpp"
#include "findings/warnings.hpp"
#include "format/block.hpp"
#include "join/attributes.hpp"

namespace natjoin {

// Warns of join step `step` (counted from 1), a Cartesian product, when its
// operands share an attribute name all the same: the types differ (often
// only in case), the usual reason that a join meant to be natural becomes
// a product. `left` indexes the left operand's attributes, and origin[p]
// is the named table that left position p comes from. Costs the right
// operand's width.
void warnTypeMismatch(std::size_t step, const AttributeIndex& left, std::span<const TableBlock* const> origin,
                      const Operand& right, Warnings& warnings);

// Warns of join step `step` (counted from 1), a Cartesian product in a
// query whose other steps join on attributes, when its right operand and
// the query's first table hold more than one row each: a chain that joins
// and then multiplies its rows is almost always a mistake.
void warnProductInJoins(std::size_t step, const Operand& first, const Operand& right, Warnings& warnings);

// Warns of join step `step` (counted from 1), a Cartesian product, when an
// attribute of the left operand (`left`, each from the named table
// origin[p]) and one of the right operand have names that nearly match:
// most likely meant to be one attribute, which would have joined them.
// Compares every pair of a left and a right name while pairsLeft lasts,
// and takes them from it: a query's steps together compare a bounded
// number of pairs, however many and wide they are.
void warnNearMissNames(std::size_t step, const AttributeList& left, std::span<const TableBlock* const> origin,
                       const Operand& right, Warnings& warnings, std::size_t& pairsLeft);

}  // namespace natjoin

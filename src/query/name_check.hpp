#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "format/block.hpp"
#include "query/warnings.hpp"

namespace natjoin {

// The warnings about the query line and the names it uses, found before
// anything is joined. None changes how the input is read.

// A query line without "(" or without ")": its names are read all the same
// (from the whole line, or up to its end), but it is likely not the line
// that was meant to be the query.
void warnQueryLineShape(std::string_view queryLine, Warnings& warnings);

// A table that the query names whose name another table of the input bears
// too: the first of them is used, the others are not.
void warnRepeatedNames(std::span<const TableBlock* const> named, std::span<const TableBlock> blocks,
                       Warnings& warnings);

// A table named "result" that the query does not name: most likely the
// output of an earlier run, read again as input.
void warnEarlierResult(std::span<const std::string_view> names, std::span<const TableBlock> blocks,
                       Warnings& warnings);

}  // namespace natjoin

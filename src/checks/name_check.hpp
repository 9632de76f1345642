#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.hpp"
#include "errors/line_origins.hpp"
#include "findings/warnings.hpp"
#include "format/block.hpp"
#include "format/byte_source.hpp"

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

// Whether line 1 reads as a table's header ("Emp(name text)"): the query
// line is most likely missing.
bool looksLikeHeader(std::string_view queryLine);

// The error for a name of the query that no table of the input bears, with
// what the query most likely meant where something fits, and where a row
// looks like that table's header.
Error unknownName(const LineOrigins& file, std::string_view queryLine, std::string_view name,
                  const std::vector<TableBlock>& blocks, const ByteSource& input);

}  // namespace natjoin

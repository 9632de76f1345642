#pragma once

#include <cstddef>
#include <string>

#include "block_checks.hpp"
#include "operand.hpp"
#include "row_chunks.hpp"
#include "warnings.hpp"

namespace natjoin {

// Checks every row that `chunks` reads of the operand: each must hold the
// operand's count of values, and there must be `expectedRows` of them (any
// other count means the input changed since its blocks were found). With
// `named`, the rows are watched for warnings too (see RowWatch), which go
// into `warnings`.
//
// On `threads` threads, a chunk each at a time: chunks are read in turn,
// checked at once, and their findings merged in the order of the rows, so
// that the outcome is that of one thread: the first short row's error, or
// the same warnings. Throws Error.
void checkRows(const std::string& file, const Operand& operand, RowChunks chunks, std::size_t expectedRows,
               const NamedTables* named, Warnings& warnings, unsigned threads);

}  // namespace natjoin

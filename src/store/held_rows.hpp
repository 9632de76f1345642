#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "checks/operand.hpp"
#include "errors/line_origins.hpp"
#include "format/slices.hpp"
#include "join/row_matrix.hpp"
#include "memory/memory_plan.hpp"
#include "store/key_filter.hpp"

namespace natjoin {

class RowWatch;
class ShortRows;

// The operand's rows, each its first `width` values as views into the
// block, which must be held: a row's values lie in its line in order, one
// comma between each two (the join step hands out kept text from there);
// with a filter, only the rows it keeps; every row is shown to `watch` as
// well when there is one. Throws Error at the line of the row that passes
// rowLimit (every row counts, kept or not), and, without `shortRows`, at
// the line of a row with fewer values; with it, every such row goes there,
// and a table that has one gives no rows. Rows are split on `threads`
// threads where that is worth it (no filter, two sections or more), with
// the outcome of one.
RowMatrix rowsOf(const LineOrigins& file, const Operand& operand, std::uint64_t rowLimit, RowWatch* watch,
                 const KeyFilter* filter = nullptr, unsigned threads = 1,
                 std::size_t section = memory_plan::kSection, ShortRows* shortRows = nullptr);

}  // namespace natjoin

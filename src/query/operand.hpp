#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.hpp"
#include "format/block.hpp"
#include "format/slices.hpp"
#include "join/attributes.hpp"
#include "join/row_matrix.hpp"
#include "query/key_filter.hpp"

namespace natjoin {

class RowWatch;
class ShortRows;

struct HeaderReview;

// A table that the query names, checked: its header lists exactly the
// attributes that its commas declare.
struct Operand {
  const TableBlock* block = nullptr;
  AttributeList attributes;
  // Why the header most likely declares other attributes than meant
  // ("attribute 2 is empty"), from reviewHeader; empty when it reads
  // cleanly. A row short of values is then blamed on the header.
  std::string headerFault;
};

// Checks the header of a named table. Throws Error at the header line for
// a header that lists no attribute, ends its list with a comma, or whose
// commas declare another count than it lists. `file` names the input in
// messages. With `review`, reviews the header as it was read (see
// reviewHeader) into it, and sets the operand's headerFault.
Operand loadOperand(const std::string& file, const TableBlock& block, HeaderReview* review = nullptr);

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
RowMatrix rowsOf(const std::string& file, const Operand& operand, std::uint64_t rowLimit, RowWatch* watch,
                 const KeyFilter* filter = nullptr, unsigned threads = 1, std::size_t section = kSection,
                 ShortRows* shortRows = nullptr);

// A row with fewer values than its table declares, found apart from the
// others (on another thread), to be reported once those before it are known
// to be whole.
struct ShortRow {
  std::size_t line = 0;
  std::string text;
  std::size_t found = 0;
};

// The error for a row of the operand that holds `found` values, fewer than
// its attributes: at the header line when the header has a fault, else at
// the row.
Error shortRow(const std::string& file, const Operand& operand, std::size_t line, std::string_view text,
               std::size_t found);

}  // namespace natjoin

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.hpp"
#include "errors/line_origins.hpp"
#include "format/block.hpp"
#include "join/attributes.hpp"

namespace natjoin {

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
Operand loadOperand(const LineOrigins& file, const TableBlock& block, HeaderReview* review = nullptr);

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
Error shortRow(const LineOrigins& file, const Operand& operand, std::size_t line, std::string_view text,
               std::size_t found);

}  // namespace natjoin

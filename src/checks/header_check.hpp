#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "findings/warnings.hpp"
#include "format/block.hpp"
#include "join/attributes.hpp"

namespace natjoin {

// What in a named table's header most likely does not read as its writer
// meant. The header is read by the format's rules whatever this finds; the
// review only says where the reading and the line part ways:
//  - the line has no "(", or does not end in ")" (its last character is
//    dropped whatever it is, so the last type loses a character or keeps
//    a ")");
//  - an attribute is empty (two commas in a row), has no type (no space), or
//    has an empty name (a space before it);
//  - a type holds a space (a missing comma, ";" for ",", a space before ")");
//  - a name or type holds a tab (only spaces are skipped after a comma).
// The first two are exactly the headers that natjoin would write back
// otherwise than they stand (apart from the spaces after each comma, which
// are documented as skipped); readAs then shows how.
struct HeaderReview {
  static constexpr std::size_t kProblemsShown = 3;

  std::vector<std::string> problems;  // the first kProblemsShown, each a sentence
  std::size_t problemCount = 0;
  std::string readAs;  // the header as written back, when that differs; cut for showing
  // The first attribute that the commas declare but that is empty or has no
  // type ("attribute 2 is empty"); empty when there is none. A row short of
  // values is then most likely the header's fault.
  std::string fault;
};

// Reviews a header line that loadOperand accepted: `texts` are its
// attributes' texts as parseHeader found them, `read` the attributes it
// read from them. Costs the line's length.
HeaderReview reviewHeader(std::string_view line, std::span<const std::string_view> texts,
                          const AttributeList& read);

// The warning for a named table's header with at least one problem.
Warning headerWarning(const TableBlock& block, const HeaderReview& review);

}  // namespace natjoin

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks/operand.hpp"
#include "findings/warnings.hpp"
#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/split.hpp"

namespace natjoin {

// The checks of how blank lines cut the file into tables, and of the rows
// of the named tables: a blank line too many ends a table early, one too
// few makes a table's header a row of the table above it.

// The names that the query gives, each with the block it reads.
using NamedTables = std::unordered_map<std::string_view, const TableBlock*>;

// Warns of each block whose first line has no "(" and that follows a
// named table's block (named[i] tells whether blocks[i] is one): a blank
// line most likely ended that table early, and the rest of its rows became
// a nameless table.
void warnEarlyEnds(std::span<const TableBlock> blocks, const std::vector<bool>& named, Warnings& warnings);

// Watches the rows of one named table as they are split, for the warnings
// about rows: values past the declared ones (one warning for the table,
// given by finish()), and a row that looks like the header of a table the
// query names (a blank line missing before it). Costs two comparisons per
// row, and one search of the table's rows for "(".
class RowWatch {
 public:
  // The operand, the names and the warnings must outlive the watch.
  RowWatch(const Operand& operand, const NamedTables& named, Warnings& warnings)
      : operand_(operand), named_(named), warnings_(warnings) {}

  // Some of the table's rows, whole lines that row() is shown next: all of
  // them, or the next chunk of them.
  void rows(std::string_view text) {
    body_ = text;
    paren_ = body_.find('(');
  }

  // A row at `line`, whose first values, as many as the operand has
  // attributes (at least one), reach as far as `extent` says into `text`,
  // a line of the text given to rows() last. Rows come in their order.
  void row(std::size_t line, std::string_view text, RowExtent extent) {
    // More values follow when a comma and at least one byte come after the
    // last one taken (a trailing comma adds no value).
    if (extent.end + 1 < text.size()) [[unlikely]] {
      extraValues(line, text);
    }
    // A line that looks blank but holds spaces is a row where one value
    // makes a row, and the table goes on past it.
    if (extent.values == 1 && !text.empty() && (text.front() == ' ' || text.front() == '\t')) [[unlikely]] {
      spacesOnly(line, text);
    }
    // A table name from the query holds no comma, so a header's "(" is in
    // the first value; rows before the next "(" of the table are passed over.
    const auto begin = static_cast<std::size_t>(text.data() - body_.data());
    if (paren_ < begin + text.size()) [[unlikely]] {
      const std::string_view first = text.substr(0, text.find(','));
      if (paren_ < begin + first.size()) headerShaped(line, text, first);
      paren_ = body_.find('(', begin + text.size());
    }
  }
  void row(std::size_t line, std::string_view text, std::span<const std::string_view> values) {
    row(line, text, extentOf(text, values));
  }

  // A watch of other rows of the same table, whose warnings go to `into`:
  // rows watched apart, on another thread, and absorbed after.
  RowWatch sibling(Warnings& into) const { return RowWatch(operand_, named_, into); }

  // Takes over what a sibling watch of the rows that follow found: its
  // warnings, which went to `laterWarnings`, and its extra values, its lines
  // numbered from `lineOffset` less than in the file.
  void absorb(const RowWatch& later, const Warnings& laterWarnings, std::size_t lineOffset) {
    warnings_.absorb(laterWarnings, lineOffset);
    if (extraRows_ == 0) {
      firstExtraLine_ = later.firstExtraLine_ + lineOffset;
      firstExtraText_ = later.firstExtraText_;
      firstExtraValues_ = later.firstExtraValues_;
    }
    extraRows_ += later.extraRows_;
  }

  // Adds the warning about extra values, when a row had them.
  void finish();

 private:
  void extraValues(std::size_t line, std::string_view text);
  void spacesOnly(std::size_t line, std::string_view text);
  void headerShaped(std::size_t line, std::string_view text, std::string_view first);

  const Operand& operand_;
  const NamedTables& named_;
  Warnings& warnings_;
  std::string_view body_;
  std::size_t paren_ = std::string_view::npos;  // the offset in body_ of the next "(" not yet passed, or npos
  std::size_t extraRows_ = 0;
  std::size_t firstExtraLine_ = 0;
  // The start of that row (the rows may be read a chunk at a time), and its
  // count of values.
  std::string firstExtraText_;
  std::size_t firstExtraValues_ = 0;
};

// Notes for the error of a query name that no table bears, when a row of
// some table looks like that table's header: the line and what most likely
// happened. Empty when no row does. Reads every table's rows, from the
// input where they are not held; only for an input that fails anyway.
std::vector<std::string> missingTableNotes(std::string_view file, std::span<const TableBlock> blocks,
                                           const ByteSource& input, std::string_view name);

}  // namespace natjoin

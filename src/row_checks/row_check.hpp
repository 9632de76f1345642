#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "checks/block_checks.hpp"
#include "checks/operand.hpp"
#include "errors/line_origins.hpp"
#include "findings/warnings.hpp"
#include "format/row_chunks.hpp"
#include "row_checks/short_rows.hpp"

namespace natjoin {

// What the check of some consecutive rows of a table found: rows are shown
// to it one at a time, until a short one. Its lines are numbered from 0:
// the rows may be checked before those ahead of them are counted, and
// RowCheck::absorb() moves the numbers to their place in the file.
class RowFindings {
 public:
  // Findings of the rows of `text`, of a table of `operand`; watched for
  // warnings about them where `named` is given (see RowWatch); with
  // everyShortRow, a short row is kept and taken like any other.
  RowFindings(const LineOrigins& file, const Operand& operand, const NamedTables* named, bool everyShortRow,
              std::string_view text);

  // Takes the next row, `line`, whose first values (as many as the table
  // has attributes, or all of them when fewer) reach as far as `extent`
  // says. Returns false for a row with fewer values than that, which ends
  // what these findings see. Where every short row is wanted, it is kept
  // and taken like any other.
  bool take(std::string_view line, RowExtent extent) {
    if (extent.values < width_) [[unlikely]] {
      return takeShort(line, extent.values);
    }
    if (watch_) watch_->row(rows_, line, extent);
    ++rows_;
    return true;
  }
  // Whether a short row ended them.
  bool endedShort() const { return shortRow_.has_value(); }

  // What they found, for RowCheck::absorb: the short row that ended them;
  // where every short row is wanted, the first few and how many; the rows
  // taken; the watch and its warnings (null without one).
  const std::optional<ShortRow>& shortRow() const { return shortRow_; }
  const std::vector<ShortRow>& shortRows() const { return shortRows_; }
  std::size_t shortCount() const { return shortCount_; }
  std::size_t rows() const { return rows_; }
  const RowWatch* watch() const { return watch_ ? &*watch_ : nullptr; }
  const Warnings* warnings() const { return warnings_.get(); }

 private:
  // take() of a row with `found` values, too few: kept apart, so that the
  // path of every other row stays small enough to be inlined.
  bool takeShort(std::string_view line, std::size_t found);

  std::size_t width_ = 0;
  std::size_t rows_ = 0;  // rows taken, a short one that ended them excluded
  std::optional<ShortRow> shortRow_;
  // Where every short row is wanted: the first few, and how many.
  bool everyShortRow_ = false;
  std::vector<ShortRow> shortRows_;
  std::size_t shortCount_ = 0;
  std::unique_ptr<Warnings> warnings_;  // where the watch puts them; stays put
  std::optional<RowWatch> watch_;
};

// The check that every row of an operand holds its count of values, made a
// stretch of rows at a time, possibly on several threads, and merged in
// the order of the rows, so that the outcome is that of one thread over
// all of them: the first short row's error, or, with `shortRows`, every
// short row gathered there; and the same warnings. With `named`, the rows
// are also watched for warnings (see RowWatch), which go into `warnings`.
// The arguments must outlive the check.
class RowCheck {
 public:
  RowCheck(const LineOrigins& file, const Operand& operand, const NamedTables* named, Warnings& warnings,
           ShortRows* shortRows = nullptr)
      : file_(file), operand_(operand), named_(named), shortRows_(shortRows) {
    if (named != nullptr) watch_.emplace(operand, *named, warnings);
  }

  // Findings for the rows of `text`, whole lines, to be shown to them in
  // order. Safe on several threads at once.
  RowFindings start(std::string_view text) const;

  // Merges the findings of the stretch after those merged so far. Throws
  // the error of a short row, unless every short row is gathered.
  void absorb(const RowFindings& found);
  // Whether absorb() threw for a short row.
  bool foundShortRow() const { return foundShortRow_; }

  // After the last stretch: there must be `expectedRows` rows (any other
  // count means the input changed since its blocks were found). Adds the
  // warnings that need every row seen.
  void finish(std::size_t expectedRows);
  // Whether finish() was passed: every row is checked.
  bool finished() const { return finished_; }

 private:
  LineOrigins file_;
  const Operand& operand_;
  const NamedTables* named_;
  ShortRows* shortRows_;
  std::optional<RowWatch> watch_;  // with named_
  std::size_t rows_ = 0;
  bool foundShortRow_ = false;
  bool finished_ = false;
};

// Checks every row that `chunks` reads of the operand (see RowCheck), in
// stretches of at most `stretch` bytes on `threads` threads (see
// runInOrder), whose findings are absorbed in the order of the rows. Every
// short row goes to `shortRows`; without it, they are thrown as one Error.
// Throws Error.
void checkRows(const LineOrigins& file, const Operand& operand, RowChunks chunks, std::size_t stretch,
               std::size_t expectedRows, const NamedTables* named, Warnings& warnings, unsigned threads,
               ShortRows* shortRows = nullptr);

}  // namespace natjoin

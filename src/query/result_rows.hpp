#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "join/join_step.hpp"
#include "query/pipeline.hpp"
#include "query/query.hpp"

namespace natjoin {

// The step whose matches complete each row that the segment makes; null
// for a segment of no step.
inline const JoinStep* lastStepOf(const Query& query, const Segment& segment) {
  return segment.to == segment.from ? nullptr : query.heldSteps(segment).back();
}

// The text of the row that every row of a group begins with: the first
// table's values and each earlier step's kept values as they stand in
// their lines, made in `text` where there is more than the first.
inline std::string_view leftRowText(const LeftRow& left, std::span<const JoinStep* const> steps,
                                    std::string& text) {
  if (left.path.empty()) return left.firstText;
  text.assign(left.firstText);
  for (std::size_t s = 0; s < left.path.size(); ++s) steps[s]->appendKeptText(left.path[s], text);
  return text;
}

// The text of every right row's kept values in the last step, each with
// the comma before it (left rows always hold at least one value), so that
// a result row costs a copy of it, not a formatting. Where the step has
// that text in the row's line, it is taken from there; otherwise it is
// built once up front. Read-only once built: writers on several threads
// share one.
class KeptText {
 public:
  explicit KeptText(const JoinStep* last) : last_(last) {
    if (last == nullptr || last->kept().empty()) return;
    inLine_ = last->keptInLine();
    if (inLine_) return;
    ends_.reserve(last->rightRowCount());
    for (std::uint32_t r = 0; r < last->rightRowCount(); ++r) {
      last->appendKeptText(r, text_);
      ends_.push_back(text_.size());
    }
  }

  // The text of right row r ("" when the step keeps nothing).
  [[gnu::always_inline]] std::string_view of(std::uint32_t r) const {
    if (inLine_) return last_->keptText(r);
    if (ends_.empty()) return {};
    const std::size_t begin = r == 0 ? 0 : ends_[r - 1];
    return std::string_view(text_).substr(begin, ends_[r] - begin);
  }

 private:
  const JoinStep* last_;
  bool inLine_ = false;            // the kept values are a run of the line, read from there
  std::string text_;               // else every right row's kept values, back to back
  std::vector<std::size_t> ends_;  // and the end of each right row's text in text_
};

// How the text form writes a result row: its values as they stand in the
// input, between commas, and a line end. `left` is the text that every row
// of a group begins with; `kept` the match's kept right values, each with
// the comma before it (empty where the group's rows have no match part).
// Another form of row (see output/) is a type with the same leftOf() and
// write().
struct TextRow {
  // The text that each row of a group begins with, in this form: made once
  // a group (in `buffer` where it differs), not once a row.
  static std::string_view leftOf(std::string_view left, std::string&) { return left; }

  template <typename Sink>
  [[gnu::always_inline]] static void write(Sink& out, std::string_view left, std::string_view kept,
                                           std::string_view lineEnd) {
    out.append(left);
    out.append(kept);
    out.append(lineEnd);
  }
};

// A consumer of the pipeline that writes result rows, a group at a time,
// in the form of Row (the text form by default). A row is the text of the
// row that its group begins with, the text of its match's kept right
// values, and a line end: in the text form three copies, whatever its
// width. The group's text is the first table's values and each earlier
// step's kept values as they stand in their lines (a copy each), made once
// for the group.
template <typename Sink, typename Row = TextRow>
class ResultRows {
 public:
  ResultRows(Sink& out, std::span<const JoinStep* const> steps, const KeptText& kept,
             std::string_view lineEnd)
      : out_(out), steps_(steps), kept_(kept), lineEnd_(lineEnd) {}

  // Everything it calls is inlined into it (flatten): a result row is three
  // appends to the sink, and whether the compiler inlined them on its own
  // swung with the size of the code around it (a run of 7 million rows
  // took from 4% to 45% more instructions where it did not).
  [[gnu::flatten]] std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    const std::string_view leftText = Row::leftOf(textOf(left), form_);
    if (last == nullptr) {
      Row::write(out_, leftText, {}, lineEnd_);
      return 1;
    }
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      Row::write(out_, leftText, kept_.of(r), lineEnd_);
      ++n;
    }
    return n;
  }

 private:
  std::string_view textOf(const LeftRow& left) { return leftRowText(left, steps_, text_); }

  Sink& out_;
  std::span<const JoinStep* const> steps_;
  const KeptText& kept_;
  std::string_view lineEnd_;
  std::string text_;  // the text of the current group's row
  std::string form_;  // that text in Row's form, where it differs
};

}  // namespace natjoin

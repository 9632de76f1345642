#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/text_form.hpp"
#include "io/progress.hpp"
#include "join/join_step.hpp"
#include "query/pipeline.hpp"
#include "query/query.hpp"

namespace natjoin {

// The step whose matches complete each result row; null for a one-table query.
inline const JoinStep* lastStepOf(const Query& query) {
  return query.stepCount() == 0 ? nullptr : &query.step(query.stepCount() - 1);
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
  std::string_view of(std::uint32_t r) const {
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

// A consumer of the pipeline that writes result rows in the text form, a
// group at a time. A row is the text of the row that its group begins
// with, the text of its match's kept right values, and a line end: three
// copies, whatever its width. The group's text is the first table's
// values and each earlier step's kept values as they stand in their lines
// (a copy each), made once for the group.
template <typename Sink>
class ResultRows {
 public:
  ResultRows(Sink& out, std::span<const JoinStep* const> steps, const KeptText& kept,
             std::string_view lineEnd)
      : out_(out), steps_(steps), kept_(kept), lineEnd_(lineEnd) {}

  std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    const std::string_view leftText = textOf(left);
    if (last == nullptr) {
      out_.append(leftText);
      out_.append(lineEnd_);
      return 1;
    }
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      out_.append(leftText);
      out_.append(kept_.of(r));
      out_.append(lineEnd_);
      ++n;
    }
    return n;
  }

 private:
  std::string_view textOf(const LeftRow& left) {
    if (left.path.empty()) return left.firstText;
    text_.assign(left.firstText);
    for (std::size_t s = 0; s < left.path.size(); ++s) steps_[s]->appendKeptText(left.path[s], text_);
    return text_;
  }

  Sink& out_;
  std::span<const JoinStep* const> steps_;
  const KeptText& kept_;
  std::string_view lineEnd_;
  std::string text_;  // the text of the current group's row
};

// Whether the output begins with a copy of the input (the default), or
// holds the result table alone (--result-only), or begins with a copy that
// is written apart (OutputFile::copyFromApart): then only the line end
// after it is written here.
enum class InputCopy { Included, Omitted, Apart };

// Appends every byte of the input: by the sink's own means when it has
// them (an in-kernel copy into the output file), else as it is held or a
// megabyte at a time.
template <typename Sink>
void appendInput(Sink& out, const ByteSource& input) {
  if constexpr (requires { out.appendInput(input); }) {
    out.appendInput(input);
  } else if (const auto text = input.held()) {
    out.append(*text);
  } else {
    std::string buffer(std::size_t{1} << 20, '\0');
    for (std::uint64_t done = 0; done < input.size();) {
      const std::size_t n = input.readAt(done, buffer);
      out.append(std::string_view(buffer).substr(0, n));
      done += n;
    }
  }
}

// Everything before the result's rows: the copy of the input and one line
// end (unless the copy is omitted), and the result's header line, named
// "result" when the query joins, else after its one table.
template <typename Sink>
void writeHead(Sink& out, const Query& query, InputCopy copy) {
  const std::string_view lineEnd = query.lineEnd();
  if (copy == InputCopy::Included) appendInput(out, query.input());
  if (copy != InputCopy::Omitted) out.append(lineEnd);
  const AttributeList& result = query.resultAttributes();
  const std::string_view name = query.stepCount() == 0 ? query.first().block->name : "result";
  writeHeaderLine(out, name, result.names, result.types, result.size(), lineEnd);
}

}  // namespace natjoin

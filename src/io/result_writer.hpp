#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "join_step.hpp"
#include "pipeline.hpp"
#include "query.hpp"
#include "text_form.hpp"

namespace natjoin {

// "\r\n" when the input's first line ends in CR LF, else "\n": the line
// end of everything the tool writes after the copy of the input.
inline std::string_view lineEndOf(std::string_view input) {
  const std::size_t newline = input.find('\n');
  return newline != std::string_view::npos && newline > 0 && input[newline - 1] == '\r' ? "\r\n" : "\n";
}

// A consumer of the pipeline that writes result rows in the text form, a
// group at a time. A row is the text of the values that its group shares,
// the text of its match's kept right values (formatted once per right row,
// up front), and a line end: three copies, whatever its width. The shared
// text is built anew only from the first value that changed.
template <typename Sink>
class ResultRows {
 public:
  ResultRows(Sink& out, const JoinStep* last, std::string_view lineEnd) : out_(out), lineEnd_(lineEnd) {
    if (last == nullptr || last->kept().empty()) return;
    keptEnds_.reserve(last->rightRowCount());
    for (std::uint32_t r = 0; r < last->rightRowCount(); ++r) {
      // Left rows always hold at least one value, so kept values follow a comma.
      for (const std::uint32_t k : last->kept()) {
        keptText_ += ',';
        keptText_ += last->rightValue(r, k);
      }
      keptEnds_.push_back(keptText_.size());
    }
  }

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
      if (!keptEnds_.empty()) {
        const std::size_t begin = r == 0 ? 0 : keptEnds_[r - 1];
        out_.append(std::string_view(keptText_).substr(begin, keptEnds_[r] - begin));
      }
      out_.append(lineEnd_);
      ++n;
    }
    return n;
  }

 private:
  std::string_view textOf(const LeftRow& left) {
    if (left.values.size() == left.firstWidth) return left.firstText;
    valueEnds_.resize(left.values.size());
    std::size_t k = left.unchanged;
    if (k == 0) {
      text_.assign(left.firstText);
      k = left.firstWidth;
      valueEnds_[k - 1] = text_.size();
    }
    text_.resize(valueEnds_[k - 1]);
    for (; k < left.values.size(); ++k) {
      text_ += ',';
      text_ += left.values[k];
      valueEnds_[k] = text_.size();
    }
    return text_;
  }

  Sink& out_;
  std::string_view lineEnd_;
  std::string keptText_;                // every right row's kept values, back to back
  std::vector<std::size_t> keptEnds_;   // end of each right row's text in keptText_
  std::string text_;                    // the text of the current group's shared values
  std::vector<std::size_t> valueEnds_;  // end of each value's text in text_ (from firstWidth - 1 on)
};

// Whether the output begins with a copy of the input (the default), or
// holds the result table alone (--result-only).
enum class InputCopy { Included, Omitted };

// Writes everything the output holds, in order: the input's bytes as read
// and one line end (unless the copy is omitted), then the result table in
// the text form, named "result" when the query joins, else after its one
// table. Sink is anything with append(std::string_view): the output file's
// buffer, or a string. The caller has called query.check(), so nothing
// here fails but the sink.
template <typename Sink>
void writeOutput(Sink& out, std::string_view input, const Query& query,
                 InputCopy copy = InputCopy::Included) {
  const std::string_view lineEnd = lineEndOf(input);
  if (copy == InputCopy::Included) {
    out.append(input);
    out.append(lineEnd);
  }
  const AttributeList& result = query.resultAttributes();
  const std::string_view name = query.stepCount() == 0 ? query.first().block->name : "result";
  writeHeaderLine(out, name, result.names, result.types, result.size(), lineEnd);
  const JoinStep* last = query.stepCount() == 0 ? nullptr : &query.step(query.stepCount() - 1);
  ResultRows<Sink> rows(out, last, lineEnd);
  query.run(rows);
}

}  // namespace natjoin

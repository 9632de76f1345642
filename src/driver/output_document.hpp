#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/input_file.hpp"
#include "driver/query.hpp"
#include "table/text_form.hpp"

namespace natjoin {

// Writes result rows in the text form, a group at a time: each row is the
// text of the values that the group's rows share, the text of its match's
// kept right values (formatted once per right row, up front), and a line
// end. So a row costs three copies, whatever its width.
template <typename Sink>
class TextRows final : public GroupVisitor {
 public:
  TextRows(Sink& out, const JoinStep* last, std::string_view lineEnd) : out_(out), lineEnd_(lineEnd) {
    if (last == nullptr || last->keptCount() == 0) return;
    std::vector<std::string_view> kept;
    StringSink text{keptText_};
    keptEnds_.reserve(last->rightRowCount());
    for (std::uint32_t r = 0; r < last->rightRowCount(); ++r) {
      kept.clear();
      last->appendKept(r, kept);
      // Left rows always hold at least one value, so kept values follow a comma.
      if (!kept.empty()) text.append(",");
      writeValues(text, kept);
      keptEnds_.push_back(keptText_.size());
    }
  }

  std::uint64_t group(std::span<const std::string_view>, std::string_view leftText, const JoinStep* last,
                      std::uint32_t firstMatch) override {
    if (last == nullptr) {
      out_.append(leftText);
      out_.append(lineEnd_);
      return 1;
    }
    std::uint64_t n = 0;
    for (std::uint32_t r = firstMatch; r != JoinStep::kNone; r = last->next(r), ++n) {
      out_.append(leftText);
      if (!keptEnds_.empty()) {
        const std::size_t begin = r == 0 ? 0 : keptEnds_[r - 1];
        out_.append(std::string_view(keptText_).substr(begin, keptEnds_[r] - begin));
      }
      out_.append(lineEnd_);
    }
    return n;
  }

 private:
  Sink& out_;
  std::string_view lineEnd_;
  std::string keptText_;               // every right row's kept values, back to back
  std::vector<std::size_t> keptEnds_;  // end of each right row's text in keptText_
};

// Writes everything the output holds, in order: the input's bytes as read,
// one line end, then the result table in the text form. Sink is anything
// with append(std::string_view): the output file's buffer, or a string.
template <typename Sink>
void writeOutputDocument(Sink& out, const InputText& input, const Query& query) {
  const std::string_view lineEnd = query.lineEnd();
  out.append(input.bytes());
  out.append(lineEnd);
  const Heading& heading = query.resultHeading();
  writeHeaderLine(out, query.resultName(), heading.names, heading.types, heading.size(), lineEnd);
  TextRows<Sink> rows(out, query.lastStep(), lineEnd);
  query.run(rows);
}

}  // namespace natjoin

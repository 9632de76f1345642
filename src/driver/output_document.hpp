#pragma once

#include <span>
#include <string_view>

#include "driver/input_file.hpp"
#include "driver/query.hpp"
#include "table/text_form.hpp"

namespace natjoin {

// Writes everything the output holds, in order: the input's bytes as read,
// one line end, then the result table in the text form. Sink is anything
// with append(std::string_view): the output file's buffer, or a string.
template <typename Sink>
void writeOutputDocument(Sink& out, const InputText& input, const Query& query) {
  const std::string_view lineEnd = query.lineEnd();
  out.append(input.bytes);
  out.append(lineEnd);
  const Heading& heading = query.resultHeading();
  writeHeaderLine(out, query.resultName(), heading.names, heading.types, heading.size(), lineEnd);

  class Rows final : public RowSink {
   public:
    Rows(Sink& out, std::size_t width, std::string_view lineEnd) : out_(out), width_(width), lineEnd_(lineEnd) {}
    void row(std::span<const std::string_view> values) override { writeValueLine(out_, values, width_, lineEnd_); }

   private:
    Sink& out_;
    std::size_t width_;
    std::string_view lineEnd_;
  } rows(out, heading.size(), lineEnd);
  query.run(rows);
}

}  // namespace natjoin

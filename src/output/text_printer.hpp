#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/byte_source.hpp"
#include "format/text_form.hpp"
#include "join/join_step.hpp"
#include "query/query.hpp"
#include "query/result_rows.hpp"

namespace natjoin {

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

// The text form: the copy of the input (see InputCopy), a line end, and
// the result as a table of the input's own form, each row its values
// between commas as they stand in the input, ended by the input's line
// end. The result is named "result" when the query joins, else after its
// one table.
class TextPrinter {
 public:
  TextPrinter(const Query& query, InputCopy copy)
      : query_(query),
        copy_(copy),
        kept_(lastStepOf(query, query.lastSegment())),
        steps_(query.heldSteps(query.lastSegment())) {}

  // Everything before the result's rows: the copy of the input and one
  // line end (unless the copy is omitted), and the result's header line.
  template <typename Sink>
  void head(Sink& out) const {
    const std::string_view lineEnd = query_.lineEnd();
    if (copy_ == InputCopy::Included) appendInput(out, query_.input());
    if (copy_ != InputCopy::Omitted) out.append(lineEnd);
    const AttributeList& result = query_.resultAttributes();
    const std::string_view name = query_.stepCount() == 0 ? query_.first().block->name : "result";
    writeHeaderLine(out, name, result.names, result.types, result.size(), lineEnd);
  }

  template <typename Sink>
  ResultRows<Sink> rowsTo(Sink& out) const {
    return ResultRows<Sink>(out, steps_, kept_, query_.lineEnd());
  }

 private:
  const Query& query_;
  InputCopy copy_;
  KeptText kept_;
  std::span<const JoinStep* const> steps_;
};

}  // namespace natjoin

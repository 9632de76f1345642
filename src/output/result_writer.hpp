#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exec/progress.hpp"
#include "format/text_form.hpp"
#include "join/join_step.hpp"
#include "run/query.hpp"
#include "run/result_rows.hpp"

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

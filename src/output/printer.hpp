#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

#include "format/text_form.hpp"
#include "query/query.hpp"

namespace natjoin {

// The form the result is written in. A printer writes what comes before
// the result's rows (head), and makes, for each worker's sink, the
// pipeline's consumer that writes the rows of each group it is handed
// (rowsTo; see pipeline.hpp): a worker writes its stretch's rows into its
// own sink, and the stretches are put in order as they are done. Both are
// called once the run's checks are made; rowsTo on any thread, so a
// printer is read-only once made. The consumer is called for every group
// of rows: it is a template over the sink, never a virtual call per row.
template <typename P>
concept Printer = requires(const P& printer, StringSink& sink, const LeftRow& left, const JoinStep* last,
                           MatchRange matches) {
  printer.head(sink);
  { printer.rowsTo(sink).group(left, last, matches) } -> std::same_as<std::uint64_t>;
};

}  // namespace natjoin

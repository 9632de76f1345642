#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "row_checks/row_check.hpp"
#include "exec/ordered_stretches.hpp"
#include "exec/progress.hpp"
#include "output/printer.hpp"
#include "output/text_printer.hpp"
#include "query/query.hpp"
#include "query/stage_counts.hpp"
#include "run/run.hpp"

namespace natjoin {

// What writing one stretch of the first table's rows gives: its counts
// (see Run::run), and, where the rows are checked as they are written,
// what the check found in them.
struct WrittenStretch {
  std::vector<std::uint64_t> counts;
  std::optional<RowFindings> found;
};

// The drain of writing: the output's bytes to the sink, in order; each
// stretch's counts added up, its findings absorbed in the order of the
// rows (the first short row throws its error there), its progress shown.
template <typename Sink>
class WrittenDrain {
 public:
  WrittenDrain(Sink& out, const Query& query, Progress* progress, RowCheck* rowCheck)
      : out_(out), counts_(query), progress_(progress), rowCheck_(rowCheck) {}

  void append(std::string_view bytes) { out_.append(bytes); }

  void stretchDone(std::size_t rowBytes, WrittenStretch&& written) {
    if (written.found) rowCheck_->absorb(*written.found);
    counts_.add(written.counts);
    if (progress_ != nullptr) progress_->stretchDone(rowBytes, written.counts.back());
  }

  StageCounts& counts() { return counts_; }

 private:
  Sink& out_;
  StageCounts counts_;
  Progress* progress_;
  RowCheck* rowCheck_;
};

// Writes everything the output holds, in order: the printer's head, then
// the result's rows in its form, made on `threads` threads from stretches
// of the first table (runInOrder). Sink is anything with
// append(std::string_view): the output file's buffer, or a string. Where
// the first table's rows were checked before, nothing here fails but the
// sink; where they are checked as the query runs (checked.rowCheck()),
// that check is fed each stretch's findings in order, and throws the error
// of a short row once it is reached (the caller calls its finish()).
// Returns the counts of the run (see Run::run). With progress,
// reports each stretch as it is written.
template <Printer P, typename Sink>
std::vector<std::uint64_t> writeOutputOn(unsigned threads, Sink& out, Run& checked, const P& printer,
                                         Progress* progress) {
  const Query& query = checked.query();
  RowCheck* rowCheck = checked.rowCheck();
  WrittenDrain<Sink> drain(out, query, progress, rowCheck);
  auto makeWorker = [&](auto& sink) {
    return [&checked, rowCheck, rows = printer.rowsTo(sink)](std::string_view stretch) mutable {
      WrittenStretch written;
      if (rowCheck != nullptr) written.found.emplace(rowCheck->start(stretch));
      written.counts = checked.runRows(rows, stretch, written.found ? &*written.found : nullptr);
      return written;
    };
  };
  SegmentRows chunks = checked.lastRows();
  runInOrder([&] { return chunks.next(); },
             stretchSizeFor(checked.lastBytes(), threads, query.slices().largestStretch), threads, makeWorker,
             drain, [&] { printer.head(out); });
  checked.completeCounts(drain.counts());
  return std::move(drain.counts()).take();
}

// In the text form, with the copy of the input, on this thread alone.
template <typename Sink>
std::vector<std::uint64_t> writeOutput(Sink& out, Run& checked) {
  return writeOutputOn(1, out, checked, TextPrinter(checked.query(), InputCopy::Included), nullptr);
}

// The same on `threads` workers, while this thread writes what they made
// in order.
template <typename Sink>
std::vector<std::uint64_t> writeOutputInParallel(Sink& out, Run& checked, unsigned threads) {
  return writeOutputOn(threads, out, checked, TextPrinter(checked.query(), InputCopy::Included), nullptr);
}

}  // namespace natjoin

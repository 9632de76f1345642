/*
 * Checks a table's rows a chunk at a time, on several threads if asked, and merges what was found
 * in row order. Workers draw chunks from one shared source and fill a separate RowFindings for
 * each. Once all workers have ended, absorb takes the findings in one by one and finish compares
 * the total number of rows with the expected one.
 */
#include "row_check.hpp"

#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "diagnostics.hpp"
#include "line_reader.hpp"
#include "split.hpp"

namespace natjoin {

RowFindings RowCheck::start(std::string_view text) const {
  RowFindings found;
  found.width_ = operand_.attributes.size();
  if (named_ != nullptr) {
    // Held on the heap, so the Warnings given to the watch keep their address when the findings
    // are moved.
    found.warnings_ = std::make_unique<Warnings>(file_);
    found.watch_.emplace(operand_, *named_, *found.warnings_);
    found.watch_->rows(text);
  }
  return found;
}

void RowCheck::absorb(const RowFindings& found) {
  // Every line of a table's body is a row, so the rows before the stretch
  // place it.
  const std::size_t firstLine = operand_.block->firstRowLine + rows_;
  if (found.shortRow_) {
    const ShortRow& row = *found.shortRow_;
    throw shortRow(file_, operand_, firstLine + row.line, row.text, row.found);
  }
  if (found.watch_) watch_->absorb(*found.watch_, *found.warnings_, firstLine);
  rows_ += found.rows_;
}

void RowCheck::finish(std::size_t expectedRows) {
  if (rows_ != expectedRows) throw changedWhileRead(file_);
  if (watch_) watch_->finish();
}

namespace {

void checkChunk(const RowChunk& chunk, std::size_t width, RowFindings& found) {
  std::vector<std::string_view> values;
  LineReader lines(chunk.text, 0);
  while (const auto line = lines.next()) {
    values.clear();
    splitFirstPieces(*line, width, values);
    if (!found.take(*line, values)) return;
  }
}

}  // namespace

void checkRows(const std::string& file, const Operand& operand, RowChunks chunks, std::size_t expectedRows,
               const NamedTables* named, Warnings& warnings, unsigned threads) {
  RowCheck check(file, operand, named, warnings);
  // Each chunk's findings, in the order of the rows.
  std::deque<RowFindings> findings;
  // Guards the chunk source, the growth of findings, stop and failure; the checking itself runs
  // outside it.
  std::mutex mutex;
  bool stop = false;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (;;) {
        std::optional<RowChunk> chunk;
        RowFindings* found = nullptr;
        {
          const std::scoped_lock lock(mutex);
          if (stop) return;
          chunk = chunks.next();
          if (!chunk) {
            stop = true;
            return;
          }
          // Made under the same lock that hands out the chunk, so the findings stand in chunk
          // order. A deque leaves its elements in place as it grows at the end, so found stays
          // valid while other workers append.
          found = &findings.emplace_back(check.start(chunk->text));
        }
        checkChunk(*chunk, operand.attributes.size(), *found);
        // The rows after a short one need no check: its error is the outcome.
        if (found->endedShort()) {
          const std::scoped_lock lock(mutex);
          // Earlier chunks are already handed out and still get checked, so the absorb loop meets
          // the first short row in table order, whichever worker stopped first.
          stop = true;
        }
      }
    } catch (...) {
      const std::scoped_lock lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  if (threads <= 1) {
    work();
  } else {
    std::vector<std::jthread> workers;
    // The jthreads join when workers goes out of scope, so failure and findings are read below
    // without the lock.
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
  }
  if (failure) std::rethrow_exception(failure);
  for (const RowFindings& found : findings) check.absorb(found);
  check.finish(expectedRows);
}

}  // namespace natjoin

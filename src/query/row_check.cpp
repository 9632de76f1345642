#include "row_check.hpp"

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics.hpp"
#include "line_reader.hpp"
#include "split.hpp"

namespace natjoin {

namespace {

// What the check of one chunk found. Its lines are numbered from 0: a
// chunk is checked before the lines ahead of it are counted, and its
// numbers are moved to their place in the file as it is merged.
struct Findings {
  std::unique_ptr<Warnings> warnings;  // where its watch puts them; stays put
  std::optional<RowWatch> watch;
  std::optional<ShortRow> shortRow;
  std::size_t rows = 0;
};

void checkChunk(const std::string& file, const Operand& operand, const RowChunk& chunk,
                const NamedTables* named, Findings& found) {
  const std::size_t width = operand.attributes.size();
  if (named != nullptr) {
    found.warnings = std::make_unique<Warnings>(file);
    found.watch.emplace(operand, *named, *found.warnings);
    found.watch->rows(chunk.text);
  }
  std::vector<std::string_view> values;
  LineReader lines(chunk.text, 0);
  while (const auto line = lines.next()) {
    values.clear();
    const std::size_t n = splitFirstPieces(*line, width, values);
    if (n < width) {
      found.shortRow = ShortRow{lines.lineNumber(), std::string(*line), n};
      return;
    }
    if (found.watch) found.watch->row(lines.lineNumber(), *line, values);
    ++found.rows;
  }
}

}  // namespace

void checkRows(const std::string& file, const Operand& operand, RowChunks chunks, std::size_t expectedRows,
               const NamedTables* named, Warnings& warnings, unsigned threads) {
  // Each chunk's findings, in the order of the rows. Chunks are read in
  // turn, and checked at once.
  std::deque<Findings> findings;
  std::mutex mutex;
  bool stop = false;
  std::exception_ptr failure;
  auto work = [&] {
    try {
      for (;;) {
        std::optional<RowChunk> chunk;
        Findings* found = nullptr;
        {
          const std::scoped_lock lock(mutex);
          if (stop) return;
          chunk = chunks.next();
          if (!chunk) {
            stop = true;
            return;
          }
          found = &findings.emplace_back();
        }
        checkChunk(file, operand, *chunk, named, *found);
        // The rows after a short one need no check: its error is the outcome.
        if (found->shortRow) {
          const std::scoped_lock lock(mutex);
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
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(work);
  }
  if (failure) std::rethrow_exception(failure);

  std::optional<RowWatch> watch;
  if (named != nullptr) watch.emplace(operand, *named, warnings);
  std::size_t rows = 0;
  for (Findings& found : findings) {
    // Every line of a chunk is a row, so the rows before it place it.
    const std::size_t firstLine = operand.block->firstRowLine + rows;
    if (found.shortRow) {
      const ShortRow& row = *found.shortRow;
      throw shortRow(file, operand, firstLine + row.line, row.text, row.found);
    }
    if (found.watch) watch->absorb(*found.watch, *found.warnings, firstLine);
    rows += found.rows;
  }
  if (rows != expectedRows) throw changedWhileRead(file);
  if (watch) watch->finish();
}

}  // namespace natjoin

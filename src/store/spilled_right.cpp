#include "store/spilled_right.hpp"

#include <algorithm>
#include <optional>

#include "checks/block_checks.hpp"
#include "errors/diagnostics.hpp"
#include "exec/parallel_for.hpp"
#include "exec/read_ahead.hpp"
#include "findings/warnings.hpp"
#include "format/line_reader.hpp"
#include "format/row_chunks.hpp"
#include "format/split.hpp"
#include "join/key_hash.hpp"
#include "memory/memory_plan.hpp"
#include "row_checks/short_rows.hpp"
#include "store/key_frequency.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

std::uint64_t keyHashOf(std::span<const std::string_view> row, std::span<const std::uint32_t> keyColumns) {
  KeyHash hash;
  for (const std::uint32_t k : keyColumns) hash.add(row[k]);
  return hash.value();
}

namespace {

// What parting one chunk of a right operand's rows made: each partition's
// records, in row order, and what was found in its rows.
struct PartedChunk {
  RowChunk chunk;
  std::vector<std::string> records;   // records[p]: partition p's
  std::vector<std::uint64_t> rows;    // rows[p]: how many
  std::vector<std::size_t> longest;   // longest[p]: its longest payload
  std::vector<std::uint64_t> hashes;  // every row's key hash, in order
  std::uint64_t lines = 0;
  ShortRows shortRows;
  std::unique_ptr<Warnings> warnings;
  std::optional<RowWatch> watch;
};

void partChunk(PartedChunk& c, const Operand& operand, std::span<const std::uint32_t> keyColumns) {
  const std::size_t width = operand.attributes.size();
  std::vector<std::string_view> row;
  // Room for an even share of the rows and some more (each gains 4 bytes
  // of length), so that few partitions' records grow by copying.
  for (std::string& records : c.records) records.reserve(c.chunk.text.size() / c.records.size() * 5 / 4 + 64);
  if (c.watch) c.watch->rows(c.chunk.text);
  LineReader lines(c.chunk.text, c.chunk.firstLine);
  while (const auto line = lines.next()) {
    ++c.lines;
    row.clear();
    const std::size_t found = splitFirstPieces(*line, width, row);
    if (found < width) [[unlikely]] {
      c.shortRows.add(operand, ShortRow{lines.lineNumber(), std::string(*line), found});
      continue;
    }
    if (c.watch) c.watch->row(lines.lineNumber(), *line, row);
    const std::uint64_t hash = keyHashOf(row, keyColumns);
    c.hashes.push_back(hash);
    const std::size_t p = partitionOf(hash, c.records.size());
    const std::string_view last = row.back();
    const std::string_view values =
        line->substr(0, static_cast<std::size_t>(last.data() + last.size() - line->data()));
    std::string& out = c.records[p];
    appendNumber(out, values.size() + 1, 4);
    out += values;
    out += ',';
    ++c.rows[p];
    c.longest[p] = std::max(c.longest[p], values.size() + 1);
  }
}

}  // namespace

SpilledRight::SpilledRight(const LineOrigins& file, const Operand& operand, const ByteSource& input,
                           std::span<const std::uint32_t> keyColumns, std::size_t partitions,
                           SpillStore& store, std::uint64_t rowLimit, RowWatch* watch, ShortRows& shortRows,
                           std::size_t chunkSize, unsigned threads)
    : operand_(operand), parts_(std::max<std::size_t>(partitions, 1)) {
  const TableBlock& block = *operand.block;
  std::vector<std::unique_ptr<SpillWriter>> writers;
  // A writer's buffer is part of the memory the pass takes: less of one
  // for many parts.
  const std::size_t buffer = memory_plan::partWriteBuffer(parts_.size());
  for (Part& part : parts_) {
    part.file = store.create();
    writers.push_back(std::make_unique<SpillWriter>(*part.file, store, buffer));
  }
  if (block.rowCount > rowLimit) {
    // Reported at the line of the first row past the limit, which the
    // scan does not know.
    RowChunks chunks(file.file(), block, input, chunkSize, true);
    std::uint64_t rows = 0;
    while (const auto chunk = chunks.next()) {
      LineReader lines(chunk->text, chunk->firstLine);
      while (const auto line = lines.next()) {
        if (++rows > rowLimit) {
          throw errorAt(
              file, lines.lineNumber(),
              "table " + quoted(block.name) + " has more than " + std::to_string(rowLimit) + " rows", *line);
        }
      }
    }
  }
  // Chunks are read in turn, a batch of two for each thread, and parted on
  // every thread; what each made goes to the partitions in row order, each
  // partition's writes on a thread, beside the count of its key hashes.
  // The next batch is read (and its lines counted) while one is parted and
  // written.
  RowChunks chunks(file.file(), block, input, chunkSize, true);
  const std::size_t batchSize = 2 * std::size_t{std::max(threads, 1U)};
  auto nextChunk = [&chunks] { return chunks.next(); };
  ReadAhead<RowChunk, decltype(nextChunk)> ahead(nextChunk, memory_plan::kChunksAhead);
  KeyFrequencyBound groups;
  bool whole = true;
  for (;;) {
    std::vector<PartedChunk> batch;
    while (batch.size() < batchSize) {
      std::optional<RowChunk> chunk = ahead.take();
      if (!chunk) break;
      PartedChunk& c = batch.emplace_back();
      c.chunk = std::move(*chunk);
      c.records.resize(parts_.size());
      c.rows.assign(parts_.size(), 0);
      c.longest.assign(parts_.size(), 0);
      if (watch != nullptr) {
        c.warnings = std::make_unique<Warnings>(file);
        c.watch.emplace(watch->sibling(*c.warnings));
      }
    }
    if (batch.empty()) break;
    parallelFor(batch.size(), threads, [&](std::size_t i) { partChunk(batch[i], operand, keyColumns); });
    for (PartedChunk& c : batch) {
      rows_ += c.lines;
      whole = whole && c.shortRows.empty();
      shortRows.absorb(std::move(c.shortRows));
      if (watch != nullptr) watch->absorb(*c.watch, *c.warnings, 0);
    }
    // A table with a short row gives no rows: the run ends before it is
    // joined.
    if (!whole) continue;
    // Task 0 counts the key hashes; task p + 1 writes partition p.
    parallelFor(parts_.size() + 1, threads, [&](std::size_t task) {
      if (task == 0) {
        for (const PartedChunk& c : batch) {
          for (const std::uint64_t hash : c.hashes) groups.add(hash);
        }
        return;
      }
      const std::size_t p = task - 1;
      for (const PartedChunk& c : batch) {
        writers[p]->append(c.records[p]);
        parts_[p].bytes += c.records[p].size();
        parts_[p].rows += c.rows[p];
        parts_[p].longestRow = std::max(parts_[p].longestRow, c.longest[p]);
      }
    });
  }
  if (watch != nullptr) watch->finish();
  for (auto& writer : writers) writer->flush();
  largestGroup_ = std::min(groups.bound(), rows_);
}

}  // namespace natjoin

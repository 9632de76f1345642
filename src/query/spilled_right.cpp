/*
 * Reads a right operand once and deals its rows out to part files by the hash of their key values,
 * so that rows with equal keys share a part. Each row is counted, measured against the operand's
 * width, shown to the watch if there is one, and appended as one record. The figures of each part
 * grow as its records are written.
 */
#include "query/spilled_right.hpp"

#include "errors/diagnostics.hpp"
#include "format/line_reader.hpp"
#include "format/row_chunks.hpp"
#include "format/split.hpp"
#include "join/key_hash.hpp"
#include "query/block_checks.hpp"
#include "query/key_frequency.hpp"
#include "query/short_rows.hpp"
#include "query/spill_records.hpp"

namespace natjoin {

std::uint64_t keyHashOf(std::span<const std::string_view> row, std::span<const std::uint32_t> keyColumns) {
  KeyHash hash;
  for (const std::uint32_t k : keyColumns) hash.add(row[k]);
  return hash.value();
}

SpilledRight::SpilledRight(const std::string& file, const Operand& operand, const ByteSource& input,
                           std::span<const std::uint32_t> keyColumns, std::size_t partitions,
                           SpillStore& store, std::uint64_t rowLimit, RowWatch* watch, ShortRows& shortRows,
                           std::size_t chunkSize)
    : operand_(operand), parts_(std::max<std::size_t>(partitions, 1)) {
  const TableBlock& block = *operand.block;
  const std::size_t width = operand.attributes.size();
  std::vector<std::unique_ptr<SpillWriter>> writers;
  // A writer's buffer is part of the memory the pass takes: less of one
  // for many parts.
  const std::size_t buffer = parts_.size() > 16 ? std::size_t{16} << 10 : std::size_t{64} << 10;
  for (Part& part : parts_) {
    part.file = store.create();
    writers.push_back(std::make_unique<SpillWriter>(*part.file, store, buffer));
  }
  RowChunks chunks(file, block, input, chunkSize, true);
  KeyFrequencyBound groups;
  std::vector<std::string_view> row;
  std::string record;
  bool whole = true;
  while (const auto chunk = chunks.next()) {
    if (watch != nullptr) watch->rows(chunk->text);
    LineReader lines(chunk->text, chunk->firstLine);
    while (const auto line = lines.next()) {
      row.clear();
      const std::size_t found = splitFirstPieces(*line, width, row);
      // Counted before the width test, so short rows use up the limit too: with a limit of 5, the
      // sixth row throws.
      if (++rows_ > rowLimit) {
        throw errorAt(file, lines.lineNumber(),
                      "table " + quoted(block.name) + " has more than " + std::to_string(rowLimit) + " rows",
                      *line);
      }
      if (found < width) [[unlikely]] {
        shortRows.add(operand, ShortRow{lines.lineNumber(), std::string(*line), found});
        whole = false;
        continue;
      }
      if (watch != nullptr) watch->row(lines.lineNumber(), *line, row);
      // After a short row the parts are incomplete and get no more records, but reading goes on to
      // gather later short rows and feed the watch.
      if (!whole) continue;
      const std::uint64_t hash = keyHashOf(row, keyColumns);
      groups.add(hash);
      const std::size_t p = partitionOf(hash, parts_.size());
      // The values are views into the line, so the end of the last one is where the record's text
      // stops: at width 2, a,b,x is cut to a,b and stored as a,b, with length 4, the closing comma
      // included.
      const std::string_view last = row.back();
      const std::string_view values =
          line->substr(0, static_cast<std::size_t>(last.data() + last.size() - line->data()));
      record.clear();
      appendNumber(record, values.size() + 1, 4);
      record += values;
      record += ',';
      writers[p]->append(record);
      Part& part = parts_[p];
      part.bytes += record.size();
      ++part.rows;
      part.longestRow = std::max(part.longestRow, values.size() + 1);
    }
  }
  if (watch != nullptr) watch->finish();
  for (auto& writer : writers) writer->flush();
  // Fed with hashes, the bound may put colliding keys together; no group can exceed the row count,
  // which caps it.
  largestGroup_ = std::min(groups.bound(), rows_);
}

}  // namespace natjoin

#include "run/partition_join.hpp"

#include "exec/parallel_for.hpp"
#include "format/split.hpp"
#include "join/join_step.hpp"
#include "join/key_index.hpp"
#include "join/row_matrix.hpp"
#include "memory/memory_plan.hpp"
#include "query/row_counter.hpp"
#include "run/chunk_probe.hpp"
#include "run/part_sides.hpp"
#include "store/spill_records.hpp"

namespace natjoin {

namespace {

// Calls each(step, filter) with the join step of each chunk of a
// partition's right rows, in their order (rows while they fit the share,
// and at least one), and the filter of their key hashes.
template <typename Each>
void forEachChunk(const RightSide& part, std::size_t leftWidth, std::size_t rightWidth,
                  const Pairing& pairing, std::uint64_t share, SpillStore& store, Each&& each) {
  SpillReader rights(*part.file, store, 0, part.bytes, memory_plan::kSpillReadBuffer);
  std::string storage;
  std::vector<std::size_t> ends;
  std::vector<std::string_view> values;
  std::uint64_t bytesLeft = part.bytes;
  while (!rights.atEnd()) {
    // Its bytes are reserved at once: grown as it fills, the text would
    // take up to twice the share.
    storage.clear();
    storage.shrink_to_fit();
    storage.reserve(static_cast<std::size_t>(std::min(bytesLeft, share + part.longestRow)));
    ends.clear();
    std::uint64_t cost = 0;
    while (cost < share || ends.empty()) {
      const auto payload = nextRecord(rights);
      if (!payload) break;
      storage += *payload;
      ends.push_back(storage.size());
      cost += memory_plan::chunkRowCost(payload->size(), rightWidth);
      bytesLeft -= 4 + payload->size();
    }
    if (ends.empty()) break;
    RowMatrix matrix = RowMatrix::ofLines(rightWidth, storage, part.longestRow);
    matrix.reserveRows(ends.size());
    ChunkFilter filter(ends.size());
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
      values.clear();
      splitFirstPieces(std::string_view(storage).substr(begin, end - begin), rightWidth, values);
      matrix.addRow(values);
      filter.add(keyHashOf(values, pairing.rightKeys));
      begin = end;
    }
    const KeyIndex index(matrix, pairing.rightKeys, pairing.rightSame);
    each(JoinStep(leftWidth, pairing, matrix, index), filter);
  }
}

KeyedRows leftRows(const LeftSide& left, SpillStore& store) {
  return KeyedRows(SpillReader(*left.file, store, 0, left.bytes, memory_plan::kSpillReadBuffer));
}

// How deep a partition is parted again at most: past this, its rows are
// joined in chunks whatever their keys.
constexpr unsigned kDeepestLevel = 8;

// Calls each(step, filter, left) for each chunk of a partition's right
// rows, with the left rows that may match it. Where the right rows outgrow
// `share` by more than a few chunks' worth of left rows cost to read again,
// the partition is parted again, both sides, by other bits of the key
// hash, as far as needed (partAgain): its left rows are then read once for
// each level, not once for each chunk. Only rows of one key hash
// (a key heavier than the share, or a product) are joined in chunks, and
// their left rows read once for each chunk of them. Each chunk's rows
// come in the partition's right-row order, and a left row's matches are
// all in one sub-partition, whose chunks come in order: so a left row's
// rows, over all chunks, keep the order of its matches.
template <typename Each>
void forEachChunkOf(const RightSide& right, const LeftSide& left, unsigned level, std::size_t leftWidth,
                    std::size_t rightWidth, const Pairing& pairing, std::uint64_t share, SpillStore& store,
                    Each&& each) {
  if (right.rows == 0 || left.bytes == 0) return;
  const std::uint64_t cost = memory_plan::chunkCost(right.bytes, right.rows, rightWidth);
  // Joined in c chunks, the left rows are read c times; parted again, both
  // sides are written and read once more (about 3 (R + L) in all, against
  // R + c L): a partition a few chunks over its share is cheaper chunked.
  const std::uint64_t chunks = (cost + share - 1) / share;
  // (As c - 3 > 2R / L, which no product of sizes can overflow.)
  if (chunks > 3 && chunks - 3 > 2 * right.bytes / left.bytes && level < kDeepestLevel &&
      !pairing.rightKeys.empty()) {
    const std::size_t parts = std::max<std::size_t>(memory_plan::partitionsFor(cost, share, true), 2);
    if (auto sub = partAgain(right, left, pairing, parts, level + 1, store)) {
      for (std::size_t i = 0; i < parts; ++i) {
        forEachChunkOf(sub->right[i], sub->left[i], level + 1, leftWidth, rightWidth, pairing, share, store,
                       each);
        // Done with: its files go at once.
        sub->files[i].reset();
        sub->files[parts + i].reset();
      }
      return;
    }
  }
  forEachChunk(right, leftWidth, rightWidth, pairing, share, store,
               [&](const JoinStep& step, const ChunkFilter& filter) { each(step, filter, left); });
}

RightSide sideOf(const SpilledRight::Part& part) {
  return RightSide{part.file.get(), part.bytes, part.rows, part.longestRow};
}
LeftSide sideOf(const LeftParts& left, std::size_t p) { return LeftSide{&left.file(p), left.bytes(p)}; }

// Joins one partition: its right rows a chunk at a time, each against all
// its left rows, each chunk's rows a run.
void joinPart(const Pairing& pairing, const SpilledRight::Part& part, const LeftParts& left, std::size_t p,
              std::size_t leftWidth, std::size_t rightWidth, std::uint64_t share, SpillStore& store,
              SpillFile& out, std::vector<SpilledRun>& runs, std::uint64_t& rows, std::uint64_t& bytes,
              std::size_t& chunks, SharedStageCount& limit) {
  SpillWriter writer(out, store);
  RunRecords records(writer);
  std::uint64_t madeHere = 0;
  auto made = [&](std::size_t, std::uint64_t n) {
    rows += n;
    madeHere += n;
    if (madeHere >= 4096) {
      limit.add(madeHere);
      madeHere = 0;
    }
  };
  forEachChunkOf(sideOf(part), sideOf(left, p), 0, leftWidth, rightWidth, pairing, share, store,
                 [&](const JoinStep& step, const ChunkFilter& filter, const LeftSide& lefts) {
                   ++chunks;
                   const std::uint64_t runBegin = writer.size();
                   probeChunk(step, filter, leftRows(lefts, store), records, made);
                   if (writer.size() > runBegin) runs.push_back(SpilledRun{&out, runBegin, writer.size()});
                 });
  writer.flush();
  limit.add(madeHere);
  bytes = records.bytes();
}

}  // namespace

std::uint64_t countParts(std::size_t leftWidth, const Pairing& pairing, const SpilledRight& right,
                         const LeftParts& left, std::uint64_t share, unsigned threads, SpillStore& store,
                         SharedStageCount& limit) {
  const auto& parts = right.parts();
  std::atomic<std::uint64_t> count{0};
  const std::size_t rightWidth = right.operand().attributes.size();
  parallelFor(parts.size(), threads, [&](std::size_t p) {
    forEachChunkOf(sideOf(parts[p]), sideOf(left, p), 0, leftWidth, rightWidth, pairing, share, store,
                   [&](const JoinStep& step, const ChunkFilter& filter, const LeftSide& lefts) {
                     const RowCounter counter(&step);
                     std::uint64_t n = 0;
                     auto counted = [&](std::size_t, std::uint64_t rows) { n += rows; };
                     probeChunk(step, filter, leftRows(lefts, store), counter, counted);
                     count += n;
                     limit.add(n);
                   });
  });
  return count;
}

JoinedParts joinParts(std::size_t leftWidth, const Pairing& pairing, SpilledRight& right,
                      const LeftParts& left, std::uint64_t share, unsigned threads, SpillStore& store,
                      SharedStageCount& limit, const std::function<void()>& onPart) {
  auto& parts = right.parts();
  const std::size_t count = parts.size();
  JoinedParts joined;
  std::vector<std::vector<SpilledRun>> runs(count);
  std::vector<std::uint64_t> rows(count, 0);
  std::vector<std::uint64_t> bytes(count, 0);
  std::vector<std::size_t> chunks(count, 0);
  for (std::size_t p = 0; p < count; ++p) joined.files.push_back(store.create());
  const std::size_t rightWidth = right.operand().attributes.size();
  parallelFor(count, threads, [&](std::size_t p) {
    onPart();
    joinPart(pairing, parts[p], left, p, leftWidth, rightWidth, share, store, *joined.files[p], runs[p],
             rows[p], bytes[p], chunks[p], limit);
    // The partition's right rows are done with.
    parts[p].file.reset();
  });
  for (std::size_t p = 0; p < count; ++p) {
    joined.chunks += chunks[p];
    joined.runs.insert(joined.runs.end(), runs[p].begin(), runs[p].end());
    joined.rows += rows[p];
    joined.bytes += bytes[p];
  }
  return joined;
}

}  // namespace natjoin

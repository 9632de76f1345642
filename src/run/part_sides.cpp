#include "run/part_sides.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "format/split.hpp"
#include "memory/memory_plan.hpp"
#include "store/spill_records.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {

std::size_t subPartitionOf(std::uint64_t hash, unsigned level, std::size_t parts) {
  // A partition's rows share hash % partitions (partitionOf): each level
  // mixes the whole hash again, so that the next parting uses other bits.
  std::uint64_t h = hash ^ (0x9e3779b97f4a7c15ULL * (std::uint64_t{level} + 1));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return partitionOf(h, parts);
}

namespace {

// Parts the right rows; false when they all have one key hash.
bool partRight(const RightSide& right, const Pairing& pairing, unsigned level, SpillStore& store,
               SubParts& sub) {
  const std::size_t parts = sub.right.size();
  std::vector<std::unique_ptr<SpillWriter>> writers;
  const std::size_t buffer = memory_plan::partWriteBuffer(parts);
  for (std::size_t i = 0; i < parts; ++i) {
    sub.right[i].file = sub.files[i].get();
    writers.push_back(std::make_unique<SpillWriter>(*sub.files[i], store, buffer));
  }
  std::size_t splitWidth = 0;
  for (const std::uint32_t k : pairing.rightKeys) splitWidth = std::max<std::size_t>(splitWidth, k + 1);
  SpillReader in(*right.file, store, 0, right.bytes, memory_plan::kSpillReadBuffer);
  std::vector<std::string_view> values;
  std::string head;
  std::optional<std::uint64_t> onlyHash;
  bool oneHash = true;
  while (const auto payload = nextRecord(in)) {
    values.clear();
    splitFirstPieces(*payload, splitWidth, values);
    const std::uint64_t hash = keyHashOf(values, pairing.rightKeys);
    if (!onlyHash) onlyHash = hash;
    oneHash = oneHash && hash == *onlyHash;
    const std::size_t i = subPartitionOf(hash, level, parts);
    head.clear();
    appendNumber(head, payload->size(), 4);
    writers[i]->append(head);
    writers[i]->append(*payload);
    RightSide& side = sub.right[i];
    side.bytes += 4 + payload->size();
    ++side.rows;
    side.longestRow = std::max(side.longestRow, payload->size());
  }
  for (auto& writer : writers) writer->flush();
  return !oneHash;
}

// Parts the left rows: each sub-partition's in blocks of one buffer each,
// whose positions count from 0, so that they are the rows' own.
void partLeft(const LeftSide& left, unsigned level, SpillStore& store, SubParts& sub) {
  const std::size_t parts = sub.left.size();
  const std::size_t block = memory_plan::partWriteBuffer(parts);
  // Each buffer begins with its block's header, filled in as it goes out.
  std::vector<std::string> buffers(parts, std::string(kBlockHeader, '\0'));
  std::vector<std::unique_ptr<SpillWriter>> writers;
  for (std::size_t i = 0; i < parts; ++i) {
    sub.left[i].file = sub.files[parts + i].get();
    // A block goes out whole, in one write.
    writers.push_back(std::make_unique<SpillWriter>(*sub.files[parts + i], store, 0));
  }
  auto flush = [&](std::size_t i) {
    std::string& b = buffers[i];
    if (b.size() == kBlockHeader) return;
    setNumberAt(b, 0, 0, 8);
    setNumberAt(b, 8, b.size() - kBlockHeader, 8);
    writers[i]->append(b);
    sub.left[i].bytes += b.size();
    b.resize(kBlockHeader);
  };
  KeyedRows in(SpillReader(*left.file, store, 0, left.bytes, memory_plan::kSpillReadBuffer));
  while (const auto row = in.next()) {
    const std::size_t i = subPartitionOf(row->hash, level, parts);
    appendKeyedRecord(buffers[i], row->position, row->hash, row->payload);
    if (buffers[i].size() >= kBlockHeader + block) flush(i);
  }
  for (std::size_t i = 0; i < parts; ++i) flush(i);
}

}  // namespace

std::optional<SubParts> partAgain(const RightSide& right, const LeftSide& left, const Pairing& pairing,
                                  std::size_t parts, unsigned level, SpillStore& store) {
  SubParts sub;
  sub.right.resize(parts);
  sub.left.resize(parts);
  for (std::size_t i = 0; i < 2 * parts; ++i) sub.files.push_back(store.create());
  if (!partRight(right, pairing, level, store, sub)) return std::nullopt;
  partLeft(left, level, store, sub);
  return sub;
}

}  // namespace natjoin

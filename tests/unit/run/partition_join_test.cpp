// The join of a spilling step's partitions, on its own: whatever the share
// of memory a chunk may take, down to a few rows, which parts partitions
// again level after level and joins a key heavier than a chunk in chunks,
// the runs merged give every match of every left row, in the order of a
// nested loop; and the bytes read back stay a few times the sides'.
#include "run/partition_join.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "checks/operand.hpp"
#include "format/byte_source.hpp"
#include "plan/catalog.hpp"
#include "query/query.hpp"
#include "row_checks/short_rows.hpp"
#include "run/left_parts.hpp"
#include "run/run_merge.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {
namespace {

constexpr int kLeftRows = 3000;
constexpr int kRightRows = 6000;
constexpr std::size_t kPartitions = 4;

// Right rows B(k, n): one key (7) holds a sixth of them, the others about
// 50 each. Left rows (k, a): keys 0 to 119, some of which no right row
// has.
int rightKey(int i) { return i % 6 == 0 ? 7 : i % 101; }
int leftKey(int i) { return i % 120; }

std::string rightText() {
  std::string text = "(A,B)\nA(k int)\n1\n\nB(k int, n int)\n";
  for (int i = 0; i < kRightRows; ++i) text += std::to_string(rightKey(i)) + "," + std::to_string(i) + "\n";
  return text;
}

// The left side as the workers part it: one stretch, a frame a row.
void partLeft(LeftParts& left) {
  const std::vector<std::uint32_t> keys = {0};
  std::vector<std::string_view> values;
  for (int i = 0; i < kLeftRows; ++i) {
    const std::string key = std::to_string(leftKey(i));
    const std::string payload = key + ",a" + std::to_string(i) + ",";
    values.assign({key});
    const std::uint64_t hash = keyHashOf(values, keys);
    std::string record;
    appendKeyedRecord(record, static_cast<std::uint64_t>(i), hash, payload);
    std::string frame;
    appendFrameHeader(frame, partitionOf(hash, kPartitions), record.size());
    left.append(frame + record);
  }
  left.endStretch(kLeftRows);
  left.finish();
}

std::string nestedLoop() {
  std::string out;
  for (int l = 0; l < kLeftRows; ++l) {
    for (int r = 0; r < kRightRows; ++r) {
      if (leftKey(l) == rightKey(r)) {
        // A run's rows end in the comma that keeps an empty last value one.
        out += std::to_string(leftKey(l)) + ",a" + std::to_string(l) + "," + std::to_string(r) + ",\n";
      }
    }
  }
  return out;
}

TEST(PartitionJoin, AnyShareGivesTheNestedLoopsRowsWithLinearReads) {
  const std::string text = rightText();
  const HeldText held(text);
  const Catalog catalog("in.txt", held);
  const Operand operand = loadOperand(LineOrigins("in.txt"), catalog.blocks()[1]);
  const Query query(LineOrigins("in.txt"), text);
  Pairing pairing;
  pairing.leftKeys = {0};
  pairing.rightKeys = {0};
  pairing.kept = {1};
  const std::string expected = nestedLoop();
  // A chunk of the whole partition; of a few hundred rows; of a few rows.
  for (const std::uint64_t share : {std::uint64_t{1} << 30, std::uint64_t{16} << 10, std::uint64_t{512}}) {
    for (const unsigned threads : {1U, 3U}) {
      HeldSpills store;
      ShortRows shortRows;
      SpilledRight right(LineOrigins("in.txt"), operand, held, pairing.rightKeys, kPartitions, store,
                         1'000'000, nullptr, shortRows, 4096, threads);
      LeftParts left(kPartitions, store);
      partLeft(left);
      const std::uint64_t sides = store.written;
      SharedStageCount limit(query, 0);
      JoinedParts joined = joinParts(2, pairing, right, left, share, threads, store, limit, [] {});
      const std::string at = "share " + std::to_string(share) + ", " + std::to_string(threads) + " threads";
      const std::uint64_t read = store.read;
      RunMerge merge(joined.runs, store, std::uint64_t{1} << 20);
      std::string out;
      while (const auto chunk = merge.next(4096)) out += chunk->text;
      EXPECT_TRUE(out == expected) << at;
      EXPECT_EQ(joined.rows, std::count(expected.begin(), expected.end(), '\n')) << at;
      // Parted again, each level reads and writes the sides once; only
      // the heavy key's left rows are read once for each of its chunks,
      // not every partition's for each of a hundred chunks.
      EXPECT_LT(read, 10 * sides) << at;
    }
  }
}

}  // namespace
}  // namespace natjoin

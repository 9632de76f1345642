// The merge of a spilling step's runs, on its own: rows come out by the
// position of their left row, a position's rows in run order and, within a
// run, in the order written, as whole lines in chunks; however many runs,
// whatever the buffers.
#include "run/run_merge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "run/partition_join.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"

namespace natjoin {
namespace {

TEST(RunMerge, GivesRowsByPositionThenRunThenWrittenOrder) {
  std::mt19937 random(7);
  for (const std::size_t runCount : {1U, 3U, 40U}) {
    HeldSpills store;
    std::vector<std::unique_ptr<SpillFile>> files;
    std::vector<natjoin::SpilledRun> runs;
    // Every row as (position, run, order written): the merge's order is
    // theirs, sorted.
    std::vector<std::pair<std::vector<std::uint64_t>, std::string>> rows;
    // Two runs share a file, one after the other, as a partition's runs do.
    std::unique_ptr<SpillWriter> writer;
    for (std::size_t r = 0; r < runCount; ++r) {
      if (r % 2 == 0) {
        files.push_back(store.create());
        writer = std::make_unique<SpillWriter>(*files.back(), store, 4096);
      }
      const std::uint64_t begin = writer->size();
      std::uint64_t position = random() % 5;
      std::string record;
      for (std::size_t i = 0; i < 300; ++i) {
        // A position holds a few rows of a run, one after another.
        if (random() % 3 == 0) position += 1 + random() % 4;
        const std::string payload = "r" + std::to_string(r) + ",i" + std::to_string(i) + ",";
        record.clear();
        appendRecord(record, position, payload);
        writer->append(record);
        rows.push_back({{position, r, i}, payload + "\n"});
      }
      writer->flush();
      runs.push_back(natjoin::SpilledRun{files.back().get(), begin, writer->size()});
    }
    std::sort(rows.begin(), rows.end());
    std::string expected;
    for (const auto& [key, line] : rows) expected += line;
    for (const std::uint64_t memory : {std::uint64_t{1}, std::uint64_t{16} << 20}) {
      RunMerge merge(runs, store, memory);
      std::string merged;
      std::uint64_t offset = 0;
      while (const auto chunk = merge.next(100)) {
        EXPECT_EQ(chunk->offset, offset);
        EXPECT_TRUE(chunk->text.ends_with('\n')) << "a chunk ends within a line";
        offset += chunk->text.size();
        merged += chunk->text;
      }
      EXPECT_EQ(merged, expected) << runCount << " runs";
    }
  }
}

}  // namespace
}  // namespace natjoin

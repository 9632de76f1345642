// The merge of a spilling step's runs, on its own: rows come out by the
// position of their left row, a position's rows in run order and, within a
// run, in the order written, as whole lines in chunks, a group's rows each
// with the text they share; however many runs, whatever the buffers.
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

// Runs as a partition's are written: two runs a file, one after the
// other, each a few rows at a position, positions rising; and the lines
// that a merge of them must give, in order. Rows are short, except that
// every 50th holds `wide` bytes. Some positions' rows are a group that
// shares its first bytes, some of them as long as a group may share.
struct Runs {
  HeldSpills store;
  std::vector<std::unique_ptr<SpillFile>> files;
  std::vector<natjoin::SpilledRun> runs;
  std::string expected;

  Runs(std::size_t runCount, std::size_t wide) {
    std::mt19937 random(7);
    // Every row as (position, run, order written): the merge's order is
    // theirs, sorted.
    std::vector<std::pair<std::vector<std::uint64_t>, std::string>> rows;
    std::unique_ptr<SpillWriter> writer;
    for (std::size_t r = 0; r < runCount; ++r) {
      if (r % 2 == 0) {
        files.push_back(store.create());
        writer = std::make_unique<SpillWriter>(*files.back(), store, 4096);
      }
      const std::uint64_t begin = writer->size();
      std::uint64_t position = random() % 5;
      std::string record;
      std::size_t i = 0;
      while (i < 300) {
        position += 1 + random() % 4;
        const std::size_t count = 1 + random() % 4;
        const bool grouped = count > 1 && random() % 2 == 0;
        const std::string shared =
            "p" + std::to_string(position) + "," + std::string(random() % 4 == 0 ? 900 : 0, 's');
        for (std::size_t k = 0; k < count; ++k, ++i) {
          std::string payload = "r" + std::to_string(r) + ",i" + std::to_string(i) + ",";
          if (i % 50 == 0) payload += std::string(wide, 'w');
          record.clear();
          if (!grouped) {
            appendRecord(record, position, shared + payload);
          } else if (k == 0) {
            appendNumber(record, position | kGroupHead, 8);
            appendNumber(record, shared.size() + payload.size(), 4);
            appendNumber(record, shared.size(), 4);
            record += shared + payload;
          } else {
            appendRecord(record, position | kInGroup, payload);
          }
          writer->append(record);
          rows.push_back({{position, r, i}, shared + payload + "\n"});
        }
      }
      writer->flush();
      runs.push_back(natjoin::SpilledRun{files.back().get(), begin, writer->size()});
    }
    std::sort(rows.begin(), rows.end());
    for (const auto& [key, line] : rows) expected += line;
  }
};

std::string merged(RunMerge& merge, std::size_t chunkSize) {
  std::string all;
  std::uint64_t offset = 0;
  while (const auto chunk = merge.next(chunkSize)) {
    EXPECT_EQ(chunk->offset, offset);
    EXPECT_TRUE(chunk->text.ends_with('\n')) << "a chunk ends within a line";
    offset += chunk->text.size();
    all += chunk->text;
  }
  return all;
}

// By position, then run, then written order, however many runs, whatever
// the buffers; a row many times longer than its run's buffer streams
// through it whole.
TEST(RunMerge, GivesRowsByPositionThenRunThenWrittenOrder) {
  for (const std::size_t runCount : {1U, 3U, 40U}) {
    for (const std::size_t wide : {std::size_t{0}, std::size_t{100000}}) {
      Runs r(runCount, wide);
      for (const std::uint64_t memory : {std::uint64_t{1}, std::uint64_t{16} << 20}) {
        RunMerge merge(r.runs, r.store, memory);
        EXPECT_EQ(merged(merge, 100), r.expected) << runCount << " runs, rows of " << wide;
      }
    }
  }
}

// Merged in passes down to a fan-in, on one thread or several, the runs
// give the same rows in the same order as one merge of them all; the
// files of the runs merged away are gone.
TEST(RunMerge, PassesKeepTheOrderOfOneMerge) {
  for (const unsigned threads : {1U, 3U}) {
    Runs r(40, 3000);
    mergeInPasses(r.runs, r.files, r.store, 3, 1, threads);
    EXPECT_LE(r.runs.size(), 3U);
    EXPECT_EQ(r.files.size(), r.runs.size());
    RunMerge merge(r.runs, r.store, 1);
    EXPECT_EQ(merged(merge, 4096), r.expected) << threads << " threads";
  }
}

}  // namespace
}  // namespace natjoin

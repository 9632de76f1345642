// A right operand parted on disk, on its own: every row lands once, in the
// partition of its key's hash, in the operand's row order, whatever the
// thread count and however the input's chunks cut its rows; short rows are
// gathered, not parted.
#include "store/spilled_right.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "checks/operand.hpp"
#include "format/byte_source.hpp"
#include "format/split.hpp"
#include "plan/catalog.hpp"
#include "row_checks/short_rows.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"

namespace natjoin {
namespace {

// Rows of B(k, n, v): k repeats (one key holds a sixth of the rows), n
// numbers the rows in order; some end in CR LF, some hold an empty last
// value (two commas at the end) or an extra one; with short rows, two rows
// hold their key alone.
std::string input(bool withShortRows) {
  std::string text = "(A,B)\nA(k int)\n1\n\nB(k int, n int, v text)\n";
  for (int i = 0; i < 3000; ++i) {
    text += std::to_string(i % 6 == 0 ? 7 : i % 101);
    if (!withShortRows || (i != 10 && i != 2999)) {
      text += "," + std::to_string(i) + "," + (i % 5 == 0 ? std::string(",") : "v" + std::to_string(i));
      if (i % 17 == 0) text += ",extra";
    }
    text += i % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

TEST(SpilledRight, PartsEveryRowOnceByItsKeyInRowOrder) {
  const std::string text = input(false);
  const HeldText held(text);
  const Catalog catalog("in.txt", held);
  const Operand operand = loadOperand(LineOrigins("in.txt"), catalog.blocks()[1]);
  const std::vector<std::uint32_t> keys = {0};
  for (const unsigned threads : {1U, 2U, 8U}) {
    for (const std::size_t partitions : {1U, 7U, 64U}) {
      HeldSpills store;
      ShortRows shortRows;
      const SpilledRight right(LineOrigins("in.txt"), operand, held, keys, partitions, store, 1'000'000,
                               nullptr, shortRows, 700, threads);
      const std::string at = std::to_string(threads) + " threads, " + std::to_string(partitions) + " parts";
      ASSERT_EQ(right.parts().size(), partitions) << at;
      EXPECT_EQ(right.rows(), 3000U) << at;
      EXPECT_TRUE(shortRows.empty()) << at;
      std::vector<int> seen(3000, 0);
      std::map<std::string, std::uint64_t> group;
      for (std::size_t p = 0; p < partitions; ++p) {
        const SpilledRight::Part& part = right.parts()[p];
        SpillReader reader(*part.file, store, 0, part.bytes, 64);
        std::uint64_t rows = 0;
        int last = -1;
        while (const auto payload = nextRecord(reader)) {
          std::vector<std::string_view> values;
          splitFirstPieces(*payload, 3, values);
          ASSERT_GE(values.size(), 3U) << at;
          const int n = std::stoi(std::string(values[1]));
          EXPECT_GT(n, last) << at << ": rows out of order in part " << p;
          last = n;
          ++seen[static_cast<std::size_t>(n)];
          ++group[std::string(values[0])];
          EXPECT_EQ(partitionOf(keyHashOf(values, keys), partitions), p) << at;
          EXPECT_EQ(values[2], n % 5 == 0 ? "" : "v" + std::to_string(n)) << at;
          ++rows;
        }
        EXPECT_EQ(rows, part.rows) << at;
      }
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 3000) << at;
      std::uint64_t largest = 0;
      for (const auto& [key, rows] : group) largest = std::max(largest, rows);
      EXPECT_GE(right.largestGroupBound(), largest) << at;
    }
  }
}

// Short rows are gathered, every one, for the run to report with the
// first table's; a row past the limit ends it at once.
TEST(SpilledRight, ShortRowsAreGatheredAndTheRowLimitHolds) {
  const std::string text = input(true);
  const HeldText held(text);
  const Catalog catalog("in.txt", held);
  const Operand operand = loadOperand(LineOrigins("in.txt"), catalog.blocks()[1]);
  const std::vector<std::uint32_t> keys = {0};
  HeldSpills store;
  ShortRows shortRows;
  const SpilledRight right(LineOrigins("in.txt"), operand, held, keys, 4, store, 1'000'000, nullptr,
                           shortRows, 700, 2);
  EXPECT_EQ(shortRows.count(), 2U);
  ShortRows unused;
  EXPECT_THROW(
      SpilledRight(LineOrigins("in.txt"), operand, held, keys, 4, store, 2999, nullptr, unused, 700, 2),
      Error);
}

}  // namespace
}  // namespace natjoin

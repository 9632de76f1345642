#include "join/key_index.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "join/row_matrix.hpp"
#include "join/same_bytes.hpp"

namespace natjoin {
namespace {

// Enough rows that an index is built on several threads when it may be:
// every thread count must give each key the same group, in row order,
// with or without a pair of columns that must agree, and with no key at all
// (one group of every row).
TEST(KeyIndex, EveryThreadCountGivesEachKeyItsRowsInOrder) {
  constexpr std::size_t kRows = 200'000;
  std::string storage;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < kRows; ++i) {
    // Keys of very different group sizes: a few hold most rows.
    const std::size_t key = i % 4 == 0 ? i % 3 : (i * 7919) % 5000;
    starts.push_back(storage.size());
    storage += std::to_string(key) + "," + (i % 3 == 0 ? std::to_string(key) : "x") + "\n";
  }
  RowMatrix rows(2, storage);
  for (std::size_t i = 0; i < kRows; ++i) {
    const std::string_view line = std::string_view(storage).substr(starts[i]);
    const std::size_t comma = line.find(',');
    const std::string_view values[] = {line.substr(0, comma),
                                       line.substr(comma + 1, line.find('\n') - comma - 1)};
    rows.addRow(values);
  }

  const std::vector<std::uint32_t> keyColumn = {0};
  for (const bool agreeing : {false, true}) {
    std::map<std::string_view, std::vector<std::uint32_t>> expected;
    for (std::uint32_t r = 0; r < kRows; ++r) {
      if (!agreeing || rows.cell(r, 0) == rows.cell(r, 1)) expected[rows.cell(r, 0)].push_back(r);
    }
    std::vector<ColumnPair> same;
    if (agreeing) same.push_back({0, 1});
    for (const unsigned threads : {1U, 2U, 3U, 8U}) {
      const KeyIndex index(rows, {0}, same, threads);
      std::size_t largest = 0;
      for (const auto& [key, group] : expected) {
        const std::string_view probe[] = {key};
        const MatchRange found = index.matches(probe, keyColumn);
        EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), group)
            << "key " << key << ", " << threads << " threads, agreeing " << agreeing;
        largest = std::max(largest, group.size());
      }
      const std::string_view missing[] = {"none"};
      EXPECT_TRUE(index.matches(missing, keyColumn).empty());
      EXPECT_EQ(index.largestGroup(), largest) << threads << " threads";
    }
  }

  for (const unsigned threads : {1U, 3U}) {
    const KeyIndex everything(rows, {}, {}, threads);
    const MatchRange all = everything.matches({}, {});
    std::uint32_t next = 0;
    for (const std::uint32_t r : all) ASSERT_EQ(r, next++);
    EXPECT_EQ(next, kRows) << threads << " threads";
  }
}

// Rows are chained only once some key has two: an index of distinct keys
// has no chains, and one repeat among many distinct keys, found by
// whichever thread fills its part, must still chain its two rows in order.
TEST(KeyIndex, DistinctKeysAndOneLateRepeatAtEveryThreadCount) {
  constexpr std::size_t kRows = 150'000;
  for (const bool repeat : {false, true}) {
    std::string storage;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < kRows; ++i) {
      starts.push_back(storage.size());
      // With repeat, the last row's key is that of row 7.
      storage += std::to_string(repeat && i == kRows - 1 ? 7 : i) + "\n";
    }
    RowMatrix rows = RowMatrix::ofLines(1, storage, 8);
    for (std::size_t i = 0; i < kRows; ++i) {
      const std::string_view line = std::string_view(storage).substr(starts[i]);
      const std::string_view value[] = {line.substr(0, line.find('\n'))};
      rows.addRow(value);
    }
    const std::vector<std::uint32_t> keyColumn = {0};
    for (const unsigned threads : {1U, 2U, 8U}) {
      const KeyIndex index(rows, {0}, {}, threads);
      const std::string_view seven[] = {"7"};
      const MatchRange found = index.matches(seven, keyColumn);
      const std::vector<std::uint32_t> expected =
          repeat ? std::vector<std::uint32_t>{7, kRows - 1} : std::vector<std::uint32_t>{7};
      EXPECT_EQ(std::vector<std::uint32_t>(found.begin(), found.end()), expected) << threads << " threads";
      EXPECT_EQ(index.largestGroup(), repeat ? 2U : 1U) << threads << " threads";
      const std::vector<std::uint32_t> sizes = index.groupSizes();
      EXPECT_EQ(sizes[7], repeat ? 2U : 1U);
      const std::string_view last[] = {rows.cell(kRows - 2, 0)};
      EXPECT_EQ(index.matches(last, keyColumn).front(), kRows - 2);
    }
  }
}

// Probes taken a batch at a time find what each finds alone. The keys
// are distinct, so the slot arrays are at their highest load: many keys
// lie several slots past their home, some past the end of the array and
// wrapped to its start, and probes for absent keys, three in four, search
// furthest. A slot array under 2 MiB sits in a buffer of its own size, so
// that a read past its end is caught.
TEST(KeyIndex, ABatchOfProbesFindsWhatEachFindsAlone) {
  struct Case {
    std::size_t keys;
    unsigned threads;  // two build an index of several parts
  };
  for (const Case c : {Case{3000, 1}, Case{100'000, 2}}) {
    std::string storage;
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < c.keys; ++i) {
      starts.push_back(storage.size());
      storage += std::to_string(i * 4) + "\n";
    }
    RowMatrix rows = RowMatrix::ofLines(1, storage, 8);
    for (const std::size_t start : starts) {
      const std::string_view line = std::string_view(storage).substr(start);
      const std::string_view value[] = {line.substr(0, line.find('\n'))};
      rows.addRow(value);
    }
    const KeyIndex index(rows, {0}, {}, c.threads);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < 4 * c.keys; ++i) keys.push_back(std::to_string(i));
    const std::vector<std::string_view> probes(keys.begin(), keys.end());
    const std::vector<std::uint32_t> keyColumn = {0};
    std::vector<std::uint32_t> alone;
    for (const std::string_view probe : probes)
      alone.push_back(index.matches({&probe, 1}, keyColumn).front());
    for (const std::size_t batch :
         {std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{33}, probes.size()}) {
      std::vector<std::uint32_t> batched(probes.size());
      for (std::size_t at = 0; at < probes.size(); at += batch) {
        const std::size_t n = std::min(batch, probes.size() - at);
        index.firstMatches(std::span(probes).subspan(at, n), 1, keyColumn, std::span(batched).subspan(at, n));
      }
      EXPECT_EQ(batched, alone) << c.keys << " keys, batches of " << batch;
    }
    EXPECT_EQ(alone[8], 2U);
    EXPECT_EQ(alone[9], KeyIndex::kNone);
  }
}

// Keys are compared in overlapping reads: values of every length up to
// past the longest read, alike but for one byte anywhere, or alike. Each
// sits in a buffer of exactly its size, so that a read past its end is
// caught.
TEST(KeyIndex, KeysOfEveryLengthAreTheSameOnlyWhenEveryByteIs) {
  for (std::size_t n = 0; n <= 40; ++n) {
    const auto a = std::make_unique<char[]>(n);
    const auto b = std::make_unique<char[]>(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<char>('a' + i % 26);
    EXPECT_TRUE(sameBytes({a.get(), n}, {b.get(), n})) << n;
    for (std::size_t i = 0; i < n; ++i) {
      b[i] = '#';
      EXPECT_FALSE(sameBytes({a.get(), n}, {b.get(), n})) << n << " bytes, byte " << i;
      b[i] = a[i];
    }
    if (n > 0) {
      EXPECT_FALSE(sameBytes({a.get(), n}, {b.get(), n - 1})) << n;
    }
  }
}

}  // namespace
}  // namespace natjoin

// The bound on the rows that share a key, which decides whether a spilling
// step counts its rows before it writes them, must never be below the
// truth, however the keys come; and it should stay near it where no key
// repeats much, or every large join would be counted twice.
#include "store/key_frequency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace natjoin {
namespace {

TEST(KeyFrequencyBound, NeverBelowTheMostRowsOfOneKey) {
  std::mt19937_64 random(7);
  const std::uint64_t many = KeyFrequencyBound::kCounters * 3;
  struct Stream {
    std::string what;
    std::vector<std::uint64_t> hashes;
  };
  std::vector<Stream> streams(4);
  streams[0].what = "every key once";
  for (std::uint64_t i = 0; i < many; ++i) streams[0].hashes.push_back(random());
  streams[1].what = "one key in every tenth row, after the others";
  for (std::uint64_t i = 0; i < many; ++i) streams[1].hashes.push_back(i % 10 == 0 ? 42 : random());
  streams[2].what = "a heavy key that comes only at the end";
  for (std::uint64_t i = 0; i < many; ++i) streams[2].hashes.push_back(random());
  for (int i = 0; i < 5000; ++i) streams[2].hashes.push_back(42);
  streams[3].what = "keys of a few rows each, in runs";
  for (std::uint64_t i = 0; i < many; ++i) streams[3].hashes.push_back(i / 4);
  for (const Stream& stream : streams) {
    KeyFrequencyBound bound;
    std::unordered_map<std::uint64_t, std::uint64_t> counts;
    std::uint64_t most = 0;
    for (const std::uint64_t hash : stream.hashes) {
      bound.add(hash);
      most = std::max(most, ++counts[hash]);
    }
    EXPECT_GE(bound.bound(), most) << stream.what;
    // Within the summary's slack: rows over its counters.
    EXPECT_LE(bound.bound(), most + stream.hashes.size() / KeyFrequencyBound::kCounters) << stream.what;
  }
}

}  // namespace
}  // namespace natjoin

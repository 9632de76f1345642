#include "join/key_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace natjoin {
namespace {

std::uint64_t hashOf(std::string_view value) {
  KeyHash h;
  h.add(value);
  return h.value();
}

// Every value of up to 9 bytes over a few letters, so that each length's
// last bytes (read apart from the 8-byte words) differ at every place: a
// byte left out of the hash would make two of them collide.
TEST(KeyHash, ShortValuesThatDifferAnywhereHashApart) {
  std::unordered_map<std::uint64_t, std::string> seen;
  std::vector<std::string> values = {""};
  for (std::size_t from = 0; from < values.size(); ++from) {
    if (values[from].size() == 9) continue;
    for (const char c : {'a', 'b', '1'}) values.push_back(values[from] + c);
  }
  for (const std::string& v : values) {
    const auto [at, added] = seen.emplace(hashOf(v), v);
    EXPECT_TRUE(added) << '"' << v << "\" and \"" << at->second << '"';
    EXPECT_EQ(hashOf(v), hashOf(std::string(v))) << "a value hashes alike wherever it lies";
  }
}

}  // namespace
}  // namespace natjoin

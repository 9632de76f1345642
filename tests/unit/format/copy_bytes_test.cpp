#include "format/copy_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace natjoin {
namespace {

// Every length across the inline cases and past them, copied between
// guards that must stay as they were.
TEST(CopyBytes, CopiesExactlyTheBytesAskedFor) {
  std::string source;
  for (int i = 0; i < 40; ++i) source += static_cast<char>('a' + i % 26);
  for (std::size_t n = 0; n <= source.size(); ++n) {
    std::string target(source.size() + 2, '#');
    copyBytes(target.data() + 1, source.data(), n);
    EXPECT_EQ(target, "#" + source.substr(0, n) + std::string(source.size() - n + 1, '#')) << n;
  }
  copyBytes(nullptr, nullptr, 0);  // an empty view may have no data
}

}  // namespace
}  // namespace natjoin

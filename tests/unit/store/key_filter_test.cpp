// The filter of a semi-join, which leaves out the right rows whose key no
// row of the first table holds.
#include "store/key_filter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/row_chunks.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {
namespace {

// The semi-join's filter holds hashes, not keys: it must keep every key the
// left side holds (whatever columns, in whatever order, make the key), may
// keep a few others, and takes no more than its budget however many rows
// the left side has.
TEST(KeyFilter, KeepsEveryLeftKeyFewOthersAndStaysWithinItsBudget) {
  constexpr int kRows = 200'000;
  std::string body;
  for (int i = 0; i < kRows; ++i) body += "a" + std::to_string(i) + ",b" + std::to_string(i % 7) + ",c\n";
  body += "short\n";  // too few values to hold a key: skipped
  TableBlock block;
  block.body = body;
  block.bodySize = body.size();
  block.held = true;
  block.rowCount = kRows + 1;
  const HeldText input(body);
  // Left (a, b) at columns 0 and 1 compared with right columns 2 and 0;
  // small chunks, so that rows are read from many.
  const std::uint32_t leftColumns[] = {0, 1};
  const KeyFilter filter(RowChunks("in.txt", block, input, 4096), block.rowCount, leftColumns, {2, 0});
  auto keeps = [&](const std::string& a, const std::string& b) {
    const std::string_view row[] = {b, "z", a};
    return filter.keeps(row);
  };
  int held = 0;
  int others = 0;
  for (int i = 0; i < kRows; ++i) {
    const std::string a = "a" + std::to_string(i);
    const std::string b = "b" + std::to_string(i % 7);
    held += keeps(a, b) ? 1 : 0;
    // Keys the left side lacks: another b, the bytes moved across the
    // boundary of the values, a value of its own.
    others += keeps(a, "b" + std::to_string(i % 7 + 1)) ? 1 : 0;
    others += keeps(a + "b", std::to_string(i % 7)) ? 1 : 0;
    others += keeps("x" + std::to_string(i), b) ? 1 : 0;
  }
  EXPECT_EQ(held, kRows);
  EXPECT_LT(others, 3 * kRows / 100) << "of " << 3 * kRows << " keys not held";
  EXPECT_LE(filter.bytes(), memory_plan::kKeyFilterBytes);

  // Sized for more rows than the budget allows: the budget holds.
  const std::uint32_t one[] = {0};
  const KeyFilter huge(RowChunks("in.txt", block, input, 4096), std::size_t{1} << 40, one, {0});
  EXPECT_EQ(huge.bytes(), memory_plan::kKeyFilterBytes);
}

}  // namespace
}  // namespace natjoin

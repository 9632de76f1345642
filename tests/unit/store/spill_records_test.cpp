// Numbers in spill records: read back as written, 8 bytes or 4, and a row
// too long for a record's 4-byte length is an error, never a length cut
// short (its bytes would then be read as other rows).
#include "store/spill_records.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "errors/error.hpp"

namespace natjoin {
namespace {

TEST(SpillRecords, NumbersComeBackAsWritten) {
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1234567}, std::uint64_t{UINT32_MAX}}) {
    std::string out;
    appendNumber(out, n, 4);
    ASSERT_EQ(out.size(), 4U);
    EXPECT_EQ(numberAt(out), n);
  }
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1} << 40, kPositionBits | kGroupHead}) {
    std::string out;
    appendNumber(out, n, 8);
    ASSERT_EQ(out.size(), 8U);
    EXPECT_EQ(numberAt(out), n);
  }
}

TEST(SpillRecords, ARowTooLongForItsLengthIsAnError) {
  std::string out;
  try {
    appendNumber(out, std::uint64_t{1} << 32, 4);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "a row of 4294967296 bytes is too long to join from disk (at most 4 GiB)");
  }
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace natjoin

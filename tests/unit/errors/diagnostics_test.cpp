#include "errors/diagnostics.hpp"

#include <gtest/gtest.h>

#include <string>

namespace natjoin {
namespace {

using namespace std::string_literals;

TEST(Diagnostics, PrintableEscapesWhatATerminalWouldActOn) {
  const std::pair<std::string, std::string> cases[] = {
      {"Dept", "Dept"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},         // UTF-8 kept
      {"\x1b[31mred", "\\x1B[31mred"},                       // an escape sequence
      {"a\0b"s, "a\\x00b"},                                  // NUL shown, the rest kept
      {"tab\there\r\n\x7f", "tab\\x09here\\x0D\\x0A\\x7F"},  // control bytes and DEL
      {"\xc2\x9b"
       "2J",
       "\\xC2\\x9B2J"},                     // a C1 control (CSI) in UTF-8
      {"\xff\x80", "\\xFF\\x80"},           // bytes that never begin a character
      {"\xc0\xaf", "\\xC0\\xAF"},           // an overlong "/"
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"\xe2\x82", "\\xE2\\x82"},           // a cut sequence
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(printable(text), shown) << shown;
}

TEST(Diagnostics, LongTextIsCutAtACharacterBoundary) {
  EXPECT_EQ(printable(std::string(100, 'x')), std::string(100, 'x'));
  EXPECT_EQ(printable(std::string(10'000'000, 'x')), std::string(100, 'x') + "\u2026");
  // The euro sign that straddles byte 100 is kept whole, not split.
  const std::string euros = std::string(99, 'x') + "\xe2\x82\xac" + "tail";
  EXPECT_EQ(printable(euros), std::string(99, 'x') + "\xe2\x82\xac\u2026");
  EXPECT_EQ(quoted(" Dept"), "' Dept'");
}

}  // namespace
}  // namespace natjoin

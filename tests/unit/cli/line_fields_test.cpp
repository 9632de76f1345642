#include "cli/line_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace natjoin {
namespace {

// The progress line drops whole fields from its end to fit the terminal
// (the time left first, then the rate), and never cuts a word.
TEST(LineFields, DropsWholeFieldsFromTheEndAndNeverCutsAWord) {
  const std::vector<std::string> fields{"natjoin: 42% of 'Emp'", "1,234 rows written", "0.5 M rows/s",
                                        "about 3 s left"};
  const std::string all = "natjoin: 42% of 'Emp', 1,234 rows written, 0.5 M rows/s, about 3 s left";
  const std::pair<std::size_t, std::string> cases[] = {
      {200, all},
      {all.size(), all},
      {all.size() - 1, "natjoin: 42% of 'Emp', 1,234 rows written, 0.5 M rows/s"},
      {55, "natjoin: 42% of 'Emp', 1,234 rows written, 0.5 M rows/s"},
      {54, "natjoin: 42% of 'Emp', 1,234 rows written"},
      {41, "natjoin: 42% of 'Emp', 1,234 rows written"},
      {40, "natjoin: 42% of 'Emp'"},
      {21, "natjoin: 42% of 'Emp'"},
      // Narrower than the first field: its whole words that fit.
      {20, "natjoin: 42% of"},
      {15, "natjoin: 42% of"},
      {14, "natjoin: 42%"},
      {8, "natjoin:"},
      {7, ""},
      {0, ""},
  };
  for (const auto& [columns, expected] : cases)
    EXPECT_EQ(fieldsThatFit(fields, columns), expected) << columns;
}

// A column is a character, not a byte: a table's name in UTF-8 takes no
// more room than it shows.
TEST(LineFields, CountsColumnsInCharacters) {
  const std::vector<std::string> fields{"natjoin: 1% of 'Straße'", "2 rows written"};
  EXPECT_EQ(columnsOf("Straße"), 6U);
  EXPECT_EQ(fieldsThatFit(fields, 39), "natjoin: 1% of 'Straße', 2 rows written");
  EXPECT_EQ(fieldsThatFit(fields, 38), "natjoin: 1% of 'Straße'");
  EXPECT_EQ(fieldsThatFit({}, 80), "");
}

}  // namespace
}  // namespace natjoin

#include "join/row_matrix.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace natjoin {

namespace {

TEST(RowMatrix, BothLayoutsGiveBackTheValuesAdded) {
  const std::string storage = "1,Ann,,2,Bob,x";
  const std::string_view s(storage);
  const std::vector<std::vector<std::string_view>> rows = {{s.substr(0, 1), s.substr(2, 3), s.substr(6, 0)},
                                                           {s.substr(7, 1), s.substr(9, 3), s.substr(13, 1)}};
  for (const bool packed : {true, false}) {
    RowMatrix m = packed ? RowMatrix(3, s) : RowMatrix::wide(3, s);
    m.reserveRows(rows.size());
    for (const auto& r : rows) m.addRow(r);
    ASSERT_EQ(m.rows(), 2U);
    ASSERT_EQ(m.width(), 3U);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(m.cell(r, k), rows[r][k]) << "packed " << packed;
        EXPECT_EQ(m.cell(r, k).data(), rows[r][k].data()) << "values are read in place";
      }
    }
  }
}

// Lines of comma-separated values in each line layout: the bound on line
// length picks 1- or 2-byte value ends, or none past 64 KiB. Every value
// must come back in place, the empty ones and those at a line's ends too,
// and runs of them as the line's text.
TEST(RowMatrix, LinesComeBackValueByValueAtEveryLineLength) {
  for (const std::size_t longValue :
       {std::size_t{3}, std::size_t{250}, std::size_t{300}, std::size_t{70'000}}) {
    const std::string big(longValue, 'v');
    const std::vector<std::string> lines = {"1,Ann,", ",," + big, big + ",x,y", "22,,333"};
    std::string storage;
    std::size_t longest = 0;
    for (const std::string& line : lines) {
      storage += line + "\n";
      longest = std::max(longest, line.size() + 1);
    }
    RowMatrix m = RowMatrix::ofLines(3, storage, longest);
    std::vector<std::vector<std::string_view>> expected;
    std::size_t at = 0;
    for (const std::string& line : lines) {
      std::vector<std::string_view> row;
      const std::string_view text = std::string_view(storage).substr(at, line.size());
      for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        row.push_back(text.substr(from, comma == std::string_view::npos ? text.npos : comma - from));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
      ASSERT_EQ(row.size(), 3U);
      m.addRow(row);
      expected.push_back(row);
      at += line.size() + 1;
    }
    ASSERT_EQ(m.rows(), lines.size());
    for (std::size_t r = 0; r < lines.size(); ++r) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(m.cell(r, k), expected[r][k]) << "row " << r << " value " << k << ", long " << longValue;
        EXPECT_EQ(m.cell(r, k).data(), expected[r][k].data()) << "values are read in place";
      }
      // A run of values is the line's own text, with the comma before it
      // unless it begins the line.
      const std::string& line = lines[r];
      const std::size_t secondComma = line.find(',', line.find(',') + 1);
      EXPECT_EQ(m.lineText(r, 0, 2), line) << "row " << r << ", long " << longValue;
      EXPECT_EQ(m.lineText(r, 0, 1), line.substr(0, secondComma)) << "row " << r << ", long " << longValue;
      EXPECT_EQ(m.lineText(r, 1, 2), line.substr(line.find(','))) << "row " << r << ", long " << longValue;
      EXPECT_EQ(m.lineText(r, 2, 2), line.substr(secondComma)) << "row " << r << ", long " << longValue;
    }
  }
}

}  // namespace
}  // namespace natjoin

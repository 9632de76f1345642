/*
 * Fills a RowMatrix with the same two rows in its packed and unpacked forms and checks that each
 * cell comes back with its text and its address.
 */
#include "row_matrix.hpp"

#include <gtest/gtest.h>

#include <string>

namespace natjoin {
namespace {

TEST(RowMatrix, BothLayoutsGiveBackTheValuesAdded) {
  const std::string storage = "1,Ann,,2,Bob,x";
  const std::string_view s(storage);
  // The third value is empty but still points at offset 6, between two commas, so its address can
  // be compared too.
  const std::vector<std::vector<std::string_view>> rows = {{s.substr(0, 1), s.substr(2, 3), s.substr(6, 0)},
                                                           {s.substr(7, 1), s.substr(9, 3), s.substr(13, 1)}};
  for (const bool packed : {true, false}) {
    RowMatrix m(3, s, packed);
    m.reserveRows(rows.size());
    for (const auto& r : rows) m.addRow(r);
    ASSERT_EQ(m.rows(), 2U);
    ASSERT_EQ(m.width(), 3U);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(m.cell(r, k), rows[r][k]) << "packed " << packed;
        // Equal text alone would also pass for a copy.
        EXPECT_EQ(m.cell(r, k).data(), rows[r][k].data()) << "values are read in place";
      }
    }
  }
}

}  // namespace
}  // namespace natjoin

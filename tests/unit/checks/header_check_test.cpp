#include "checks/header_check.hpp"

#include <gtest/gtest.h>

#include "format/header_line.hpp"

namespace natjoin {
namespace {

HeaderReview review(std::string_view line) {
  const HeaderLine h = parseHeader(line, true);
  return reviewHeader(line, h.texts, AttributeList{h.names, h.types});
}

// The review finds the slips and nothing else: the spaces after a comma,
// which the format skips, are no slip.
TEST(HeaderCheck, FindsTheSlipsAndOnlyThem) {
  const struct {
    const char* line;
    std::vector<std::string> problems;
    std::size_t count;
    std::string readAs;
    std::string fault;
  } cases[] = {
      {"Emp(name text, dept int)", {}, 0, "", ""},
      {"Emp(name text,dept int)", {}, 0, "", ""},
      {"Emp(name text,    dept int)", {}, 0, "", ""},
      {"My Table(k a\xc3\xa9)", {}, 0, "", ""},
      {"Emp(name text dept int)",
       {"type 'text dept int' of attribute 'name' holds a space: is a comma missing?"},
       1,
       "",
       ""},
      {"Emp( name text)",
       {"attribute 1 begins with a space, so its name is empty and its type 'name text'"},
       1,
       "",
       ""},
      {"T(a,b,c,d)",
       {"attribute 'a' has no type: write a name, one space and a type",
        "attribute 'b' has no type: write a name, one space and a type",
        "attribute 'c' has no type: write a name, one space and a type"},
       4,
       "T(a,b,c,d a, b,c,d b, c,d c, d d)",
       "attribute 1, 'a', has no type"},
      {"T(id\tint)",
       {"attribute 'id\\x09int' has no type: write a name, one space and a type (a tab does not "
        "separate them)"},
       1,
       "T(id\tint id\tint)",
       "attribute 1, 'id\\x09int', has no type"},
      {"T(a int,, b int)",
       {"attribute 2 is empty: two commas with nothing between"},
       1,
       "T(a int, , b int, b int)",
       "attribute 2 is empty"},
      {"T(a int]",
       {"the line ends in ']', not ')': its last character is dropped, so the last attribute reads 'a int'"},
       1,
       "T(a int)",
       ""},
      {"T a int, b int)",
       {"the line has no '('", "type 'a int' of attribute 'T' holds a space: is a comma missing?"},
       2,
       "T a int, b int)(T a int, b int)",
       ""},
  };
  for (const auto& c : cases) {
    const HeaderReview r = review(c.line);
    EXPECT_EQ(r.problems, c.problems) << c.line;
    EXPECT_EQ(r.problemCount, c.count) << c.line;
    EXPECT_EQ(r.readAs, c.readAs) << c.line;
    EXPECT_EQ(r.fault, c.fault) << c.line;
  }
}

// A header of many attributes without types gives a review of a few
// lines. (Two thousand: the reader keeps the rest of the line as the type
// of each such attribute, so more would only test the reader's memory.)
TEST(HeaderCheck, ManyProblemsGiveASmallReview) {
  std::string line = "T(";
  for (int i = 0; i < 2'000; ++i) line += "abcdefgh, ";
  line += "last text)";
  const HeaderReview r = review(line);
  EXPECT_EQ(r.problemCount, 2'000U);
  EXPECT_EQ(r.problems.size(), HeaderReview::kProblemsShown);
  EXPECT_EQ(r.readAs.size(), 400U);
  EXPECT_EQ(r.fault, "attribute 1, 'abcdefgh', has no type");
}

}  // namespace
}  // namespace natjoin

/*
 * Tests the text that operator<< writes for a table. The declared count decides how many
 * attributes and values are written: longer lists and rows are cut, while shorter ones, or a
 * negative count, throw TableError with nothing written.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "natjoin/table.hpp"

namespace natjoin {
namespace {

using Strings = std::vector<std::string>;

// The count stands apart from the lists so that a case can make them disagree.
struct TextCase {
  const char* what;
  std::int32_t count;
  Strings names;
  Strings types;
  std::vector<Strings> rows;
  std::string expected;
};

std::string written(const TextCase& c) {
  Table t("Emp", c.count);
  t.setAttribs(c.names, c.types);
  for (const Strings& r : c.rows) t.insertRow(r);
  std::ostringstream out;
  out << t;
  return out.str();
}

// In the last case the expected text needs its length of 14, because it holds a zero byte: 11
// bytes of heading with its line end, then two bytes of value and a line end. Without the length
// it would stop after the heading.
TEST(TextForm, WritesExactlyTheDeclaredCount) {
  const TextCase cases[] = {
      {"two attributes",
       2,
       {"id", "name"},
       {"int", "text"},
       {{"1", "Ann"}, {"2", "Bob"}},
       "Emp(id int, name text)\n1,Ann\n2,Bob\n"},
      {"no rows", 2, {"id", "name"}, {"int", "text"}, {}, "Emp(id int, name text)\n"},
      {"one attribute", 1, {"id"}, {"int"}, {{"1"}, {""}}, "Emp(id int)\n1\n\n"},
      {"count 0 writes name and ( only", 0, {}, {}, {{"1"}, {"2"}}, "Emp("},
      {"longer lists and rows are cut",
       2,
       {"a", "b", "c"},
       {"t", "u", "v"},
       {{"1", "2", "3"}},
       "Emp(a t, b u)\n1,2\n"},
      {"empty values", 3, {"a", "b", "c"}, {"t", "t", "t"}, {{"", "x", ""}}, "Emp(a t, b t, c t)\n,x,\n"},
      {"bytes as held",
       1,
       {"a b"},
       {"\t"},
       {{std::string("\0\xff", 2)}},
       std::string("Emp(a b \t)\n\0\xff\n", 14)},
  };
  for (const TextCase& c : cases) EXPECT_EQ(written(c), c.expected) << c.what;
}

TEST(TextForm, RefusesTablesItCannotShowBeforeWritingAnything) {
  const TextCase cases[] = {
      {"negative count", -1, {}, {}, {}, ""},
      {"fewer names than declared", 2, {"a"}, {"t", "t"}, {}, ""},
      {"fewer types than declared", 2, {"a", "b"}, {"t"}, {}, ""},
      {"short row", 2, {"a", "b"}, {"t", "t"}, {{"1", "2"}, {"1"}}, ""},
  };
  for (const TextCase& c : cases) {
    Table t("Emp", c.count);
    t.setAttribs(c.names, c.types);
    for (const Strings& r : c.rows) t.insertRow(r);
    std::ostringstream out;
    EXPECT_THROW(out << t, TableError) << c.what;
    // The short row case has a good row before the bad one, so empty output shows that all rows
    // are checked before the heading is written.
    EXPECT_EQ(out.str(), "") << c.what;
  }
}

// An empty name is not refused, unlike a missing attribute name.
TEST(TextForm, EmptyNameStartsTheHeaderWithParenthesis) {
  Table t("", 1);
  t.setAttribs({"a"}, {"int"});
  std::ostringstream out;
  out << t;
  EXPECT_EQ(out.str(), "(a int)\n");
}

}  // namespace
}  // namespace natjoin

// The table library as another program uses it: through natjoin::table and
// <natjoin/...> alone (this test sees none of natjoin's own folders).
#include <gtest/gtest.h>

#include <natjoin/read.hpp>
#include <natjoin/table.hpp>
#include <sstream>
#include <streambuf>
#include <type_traits>

namespace {

using natjoin::readTable;
using natjoin::Table;

static_assert(std::is_copy_assignable_v<Table> && std::is_nothrow_move_assignable_v<Table> &&
                  std::is_nothrow_move_constructible_v<Table> && !std::has_virtual_destructor_v<Table>,
              "Table is a plain value type");

std::string textOf(const Table& t) {
  std::ostringstream out;
  out << t;
  return out.str();
}

TEST(PublicApi, AQueryFoldsByAssignment) {
  std::istringstream in(
      "(Emp,Dept,Site)\n"
      "Emp(name text, dept int)\nAnn,1\nBob,2\n\n"
      "Dept(dept int, site int)\n1,10\n2,20\n\n\n"
      "Site(site int, city text)\r\n10,Lyon\r\n20,Oslo\r\n");
  std::string queryLine;
  std::getline(in, queryLine);
  const Table emp = readTable(in).value();
  Table acc = emp;
  while (const auto t = readTable(in)) acc = acc + *t;
  EXPECT_EQ(textOf(acc), "result(name text, dept int, site int, city text)\nAnn,1,10,Lyon\nBob,2,20,Oslo\n");
  EXPECT_EQ(textOf(emp), "Emp(name text, dept int)\nAnn,1\nBob,2\n") << "the fold works on a copy";
  EXPECT_TRUE(in.eof()) << "read to the end";

  Table assigned("other", 0);
  assigned = acc;
  acc = Table("emptied", 1);
  EXPECT_EQ(textOf(assigned),
            "result(name text, dept int, site int, city text)\nAnn,1,10,Lyon\nBob,2,20,Oslo\n");
  // Equal to the same table read back from its text; not to one that
  // differs only in a value.
  EXPECT_EQ(assigned, readTable(textOf(assigned)).value());
  EXPECT_NE(assigned,
            readTable("result(name text, dept int, site int, city text)\nAnn,1,10,Lyon\nBob,2,20,Oslo "
                      "\n")
                .value());
}

TEST(PublicApi, TheStreamIsLeftAtTheLineAfterTheTable) {
  std::istringstream in("\n\nA(x int)\n1\n\nnext line\n");
  EXPECT_EQ(textOf(readTable(in).value()), "A(x int)\n1\n");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line, "next line");
  EXPECT_EQ(readTable(in), std::nullopt);
  EXPECT_EQ(readTable("\n\n"), std::nullopt);
}

// Gives its text, then fails as a disk that cannot be read would.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  std::string text_;
};

TEST(PublicApi, AReadErrorIsAnErrorNotAShorterTable) {
  FailingBuffer buffer("A(x int)\n1\n2\n");
  std::istream in(&buffer);
  EXPECT_THROW((void)readTable(in), std::ios_base::failure);
}

}  // namespace

// A query's result against the reference of folding its tables through
// Table::operator+: random inputs on any number of threads, fan-outs that
// overflow the batches, a semi-join of a small first table, and names that
// the query repeats.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "format/query_line.hpp"
#include "natjoin/table.hpp"
#include "output/explain.hpp"
#include "output/output_writer.hpp"
#include "output/text_printer.hpp"
#include "query/query.hpp"
#include "query_rows.hpp"
#include "run/run.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

using testing::Collect;
using testing::evaluate;
using testing::Rows;

// The query's result as folding its tables through Table::operator+ gives
// it: the reference that the pipeline must agree with.
Rows foldedRows(const std::string& text) {
  std::vector<Table> tables;
  StreamLines lines(text);
  lines.next();
  while (auto t = readTable(lines)) tables.push_back(std::move(*t));
  const std::string queryLine = text.substr(0, text.find('\n'));
  const auto queryNames = parseQuery(queryLine);
  auto lookup = [&](std::string_view name) -> const Table& {
    for (const Table& t : tables)
      if (t.getName() == name) return t;
    throw std::logic_error("missing");
  };
  Table folded = lookup(queryNames[0]);
  for (std::size_t i = 1; i < queryNames.size(); ++i) folded = folded + lookup(queryNames[i]);
  Rows expected;
  for (std::int32_t r = 0; r < folded.getRowNum(); ++r) {
    auto row = folded.getRow(r);
    row.resize(static_cast<std::size_t>(folded.getAttribNum()));
    expected.push_back(row);
  }
  return expected;
}

// A random input: a query line naming `named` tables drawn from P, Q and R,
// then those three tables, each of 1 to 3 attributes drawn from `names`,
// of type int or text; rows(text, width) appends a table's value lines.
// below(n) draws from 0..n-1.
template <typename Below, typename Rows>
std::string randomInput(Below& below, int named, const std::vector<std::string>& names, Rows&& rows) {
  const int nameCount = static_cast<int>(names.size());
  std::string text = "(";
  for (int i = 0; i < named; ++i) text += (i ? "," : "") + std::string(1, static_cast<char>('P' + below(3)));
  text += ")\n";
  for (char t = 'P'; t <= 'R'; ++t) {
    const int width = 1 + below(3);
    text += std::string(1, t) + "(";
    for (int i = 0; i < width; ++i) {
      text += std::string(i ? ", " : "") + names[static_cast<std::size_t>(below(nameCount))] + " " +
              (below(2) == 0 ? "int" : "text");
    }
    text += ")\n";
    rows(text, width);
    text += "\n";
  }
  return text;
}

// Random inputs of a few small tables: the streamed pipeline must give what
// folding the query through Table::operator+ gives, and the same bytes on
// any number of threads.
TEST(Query, PipelineEqualsFoldingWithOperatorPlusAtEveryThreadCount) {
  std::mt19937 rng(7);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::vector<std::string> names = {"a", "b", "c"};
  const char* values[] = {"0", "1", "x"};
  for (int round = 0; round < 500; ++round) {
    const int named = 1 + below(4);
    const std::string text = randomInput(below, named, names, [&](std::string& out, int width) {
      for (int r = below(5); r > 0; --r) {
        for (int i = 0; i < width; ++i) out += std::string(i ? "," : "") + values[below(3)];
        out += "\n";
      }
    });

    const Rows expected = foldedRows(text);
    ASSERT_EQ(evaluate(text), expected) << text;

    // Every thread count writes the very bytes that one thread writes.
    Query query(LineOrigins("in.txt"), text);
    natjoin::Run checked(query);
    std::string one;
    const auto counts = writeOutput(one, checked);
    // Read as a file, not held, it writes the same.
    const testing::StreamedText file(text);
    Query streamed(LineOrigins("in.txt"), file);
    natjoin::Run checkedStreamed(streamed);
    std::string fromFile;
    ASSERT_EQ(writeOutput(fromFile, checkedStreamed), counts);
    ASSERT_EQ(fromFile, one) << text;
    for (const unsigned threads : {2U, 3U, 8U}) {
      std::string many;
      ASSERT_EQ(writeOutputInParallel(many, checked, threads), counts) << threads << " threads\n" << text;
      ASSERT_EQ(many, one) << threads << " threads\n" << text;
    }
  }
}

// Fan-outs that overflow the batches of later steps many times over, in
// short chains, in one of many steps (whose batches are small), and where
// a step that is joined again keeps nothing but repeats rows: all keep the
// nested loop's order.
TEST(Query, LargeFanOutsKeepTheNestedLoopsOrder) {
  std::string tables = "A(k int, a text)\n";
  for (int i = 0; i < 300; ++i) tables += std::to_string(i % 3) + ",a" + std::to_string(i) + "\n";
  tables += "\nB(k int, m int)\n";
  for (int i = 0; i < 40; ++i) tables += std::to_string(i % 2) + "," + std::to_string(i % 5) + "\n";
  tables += "\nC(m int, c text)\n";
  for (int i = 0; i < 12; ++i) tables += std::to_string(i % 6) + ",c" + std::to_string(i) + "\n";
  tables += "\nD(d int)\n1\n";
  // Joined again, E's repeated row doubles each row of key 0 every time.
  tables += "\nE(k int)\n0\n2\n0\n";
  std::string deep = "(A,B,C";
  for (int i = 0; i < 80; ++i) deep += ",D";
  for (const std::string& query : {std::string("(A,B,C)"), std::string("(A,B,C,D)"), deep + ")",
                                   std::string("(A,B,C,E,E,E)"), std::string("(A,E,E,B,C,E,D,E)")}) {
    const std::string text = query + "\n" + tables;
    const Rows expected = foldedRows(text);
    ASSERT_GT(expected.size(), 4 * 1024U);
    EXPECT_TRUE(evaluate(text) == expected) << query;
  }
}

// A small first table against a large right operand: the right rows that
// match no key of the first table are left out before indexing, which must
// change nothing, also where the same table is joined again unfiltered.
TEST(Query, SemiJoinOfASmallFirstTableKeepsTheResult) {
  std::string tables = "S(k int, s text)\n";
  for (const char* k : {"7", "119999", "7", "nope", "0", "\x01\x00"}) tables += std::string(k) + ",s\n";
  tables += "\nL(k int, v text)\n";
  for (int i = 0; i < 120000; ++i) tables += std::to_string(i % 60000) + ",v" + std::to_string(i) + "\n";
  for (const std::string& query : {std::string("(S,L)"), std::string("(S,L,L)")}) {
    const std::string input = query + "\n" + tables;
    const Rows expected = foldedRows(input);
    EXPECT_EQ(evaluate(input), expected) << query;
  }
}

// Queries that name a few tables again and again, long enough to run depth
// first, where a table comes back after others have widened the result: a
// step is the same as an earlier one only at the same left attributes, so
// each query gives what folding it gives, and the explanation of each step
// is that of its own left attributes.
TEST(Query, RepeatedNamesGiveWhatFoldingGives) {
  std::mt19937 rng(11);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (int round = 0; round < 200; ++round) {
    const int named = 2 + below(40);
    const std::string text = randomInput(below, named, names, [&](std::string& out, int width) {
      // Distinct rows, so that a table joined again matches each row once
      // at most, and the result stays small however long the query.
      std::set<std::string> rows;
      for (int r = 1 + below(3); r > 0; --r) {
        std::string row;
        for (int i = 0; i < width; ++i) row += std::string(i ? "," : "") + std::to_string(below(3));
        if (rows.insert(row).second) out += row + "\n";
      }
    });
    ASSERT_EQ(evaluate(text), foldedRows(text)) << text;
  }

  Query query(LineOrigins("in.txt"), "(A,A,B,A,A,B,A)\nA(k int)\n1\n2\n\nB(k text, b int)\n1,5\n");
  natjoin::Run checked(query);
  Collect sink(query);
  EXPECT_EQ(explain(checked, checked.run(sink)),
            "table 'A' (line 2): 2 rows\n"
            "step 1: 'A' with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 1, right position 1)\n"
            "  natural join: 2 rows\n"
            "step 2: result with 'B' (line 6, 1 row)\n"
            "  not paired, types differ: k int (left position 1) vs k text (right position 1)\n"
            "  Cartesian product (no attribute pairs): 2 rows\n"
            "  warning: line 6: step 2 is a Cartesian product, but attribute 'k' is 'int' in table 'A' and "
            "'text' in table 'B'\n"
            "step 3: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 1, right position 1)\n"
            "  not paired, types differ: k text (left position 2) vs k int (right position 1)\n"
            "  natural join: 2 rows\n"
            "step 4: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 1, right position 1)\n"
            "  not paired, types differ: k text (left position 2) vs k int (right position 1)\n"
            "  natural join: 2 rows\n"
            "step 5: result with 'B' (line 6, 1 row)\n"
            "  pair: b int (left position 3, right position 2)\n"
            "  pair: k text (left position 2, right position 1)\n"
            "  not paired, types differ: k int (left position 1) vs k text (right position 1)\n"
            "  natural join: 2 rows\n"
            "step 6: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 1, right position 1)\n"
            "  not paired, types differ: k text (left position 2) vs k int (right position 1)\n"
            "  natural join: 2 rows\n");
}

}  // namespace
}  // namespace natjoin

#include "query/query.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "errors/error.hpp"
#include "format/line_reader.hpp"
#include "format/query_line.hpp"
#include "format/split.hpp"
#include "io/output_writer.hpp"
#include "io/result_writer.hpp"
#include "natjoin/table.hpp"
#include "query/checked_query.hpp"
#include "query/explain.hpp"
#include "query/key_filter.hpp"
#include "query/pipeline.hpp"
#include "streamed_text.hpp"
#include "table/read.hpp"

namespace natjoin {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Expands every group into whole rows, value by value.
struct Collect {
  Collect() = default;  // for queries of one step at most
  explicit Collect(const Query& query) : steps(query.steps()) {}
  std::span<const JoinStep* const> steps;
  Rows rows;
  std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    std::vector<std::string_view> values;
    splitFirstPieces(left.firstText, left.firstText.size() + 1, values);
    for (std::size_t s = 0; s < left.path.size(); ++s) steps[s]->appendKept(left.path[s], values);
    if (last == nullptr) {
      rows.emplace_back(values.begin(), values.end());
      return 1;
    }
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      std::vector<std::string_view> row = values;
      last->appendKept(r, row);
      rows.emplace_back(row.begin(), row.end());
      ++n;
    }
    return n;
  }
};

Rows evaluate(const std::string& text, std::vector<std::uint64_t>* counts = nullptr) {
  const Query query("in.txt", text);
  Collect sink(query);
  const auto c = CheckedQuery(query).run(sink);
  if (counts != nullptr) *counts = c;
  return sink.rows;
}

std::string errorOf(const std::string& text) {
  try {
    evaluate(text);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Query, RejectsWhatItCannotJoinNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"()\nA(a int)\n", "in.txt:1: query names no table"},
      {"", "in.txt:1: query names no table"},
      {"(A,,B)\nA(a int)\n\nB(b int)\n", "in.txt:1: query has an empty table name (name 2 of 3)"},
      {"(A,Dpt)\nA(a int)\n\nDept(b int)\n",
       "in.txt:1: query names table 'Dpt', which is not in the file; tables: 'A', 'Dept'"},
      {"(A)\n", "in.txt:1: query names table 'A', which is not in the file; the file holds no table"},
      {"(A)\n\nA()\n", "in.txt:3: header of table 'A' lists no attributes"},
      {"(A)\nA(a int,)\n", "in.txt:2: attribute list of table 'A' ends in a comma"},
      {"(A)\nA(a int, )\n", "in.txt:2: attribute list of table 'A' ends in a comma"},
      {"(A)\nA(a int, b int),\n",
       "in.txt:2: header of table 'A' lists 2 attributes but its 2 commas declare 3"},
      {"(A,B)\nA(a int, b text)\n1,x\n2\n\nB(c int)\n",
       "in.txt:4: row has 1 value but table 'A' declares 2 attributes"},
      {"(A,B)\nA(a int)\n1\n\nB(b int, c int)\n1,2\n\n3,4\n", "(no error)"},
      {"(A,B)\nA(a int)\n1\n\nB(b int, c int)\n1,2\n3,\n",
       "in.txt:7: row has 1 value but table 'B' declares 2 attributes"},
      {"(A)\nA(a int)\n1\n\nB(,,, broken\n", "(no error)"},  // tables not named are not checked
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(errorOf(text).substr(0, std::string(message).size()), message) << text;
  }
}

// A name that no table bears, where the query most likely meant one: the
// hint under the error's excerpt of the query line.
TEST(Query, NamesThatNoTableBearsGetAHintWhereOneFits) {
  const std::string tables = "\nEmp(name text, dept int)\nAnn,1\n\nDept(dept int, title text)\n1,Sales\n";
  const std::pair<const char*, const char*> cases[] = {
      {"(Emp, Dept)",
       "  did you mean 'Dept'? A space next to a comma is part of the name: write the names "
       "without spaces"},
      {"(Emp,Dept )",
       "  did you mean 'Dept'? A space next to a comma is part of the name: write the names "
       "without spaces"},
      {"(Emp,dept)", "  did you mean 'Dept'?"},
      {"(Emp,Depts)", "  did you mean 'Dept'?"},
      {"(Emp,Dpt)", ""},  // too short to be one letter off: 3 bytes
      {"(Emp,Title)", ""},
      {"Emp(name text, dept int)",
       "  the file must begin with a query line such as (Emp,Dept); line 1 looks like the header of table "
       "'Emp': is the query line missing?"},
  };
  for (const auto& [query, hint] : cases) {
    try {
      evaluate(std::string(query) + tables);
      ADD_FAILURE() << query;
    } catch (const Error& e) {
      ASSERT_EQ(e.notes().size(), std::string(hint).empty() ? 1U : 2U) << query;
      if (e.notes().size() == 2) {
        EXPECT_EQ(e.notes()[1], hint) << query;
      }
    }
  }
}

TEST(Query, FirstTableOfANameWinsAndSelfJoinsUseIt) {
  const Rows rows = evaluate("(T,T)\nT(a int)\n1\n1\n\nT(a int)\n9\n");
  EXPECT_EQ(rows, (Rows{{"1"}, {"1"}, {"1"}, {"1"}}));
}

TEST(Query, LineEndFollowsTheQueryLine) {
  EXPECT_EQ(lineEndOf("(A)\r\nA(a int)\r\n"), "\r\n");
  EXPECT_EQ(lineEndOf("(A)\nA(a int)\r\n"), "\n");
  EXPECT_EQ(evaluate("(A,B)\r\nA(a int)\r\n1\r\n\r\nB(a int, b text)\r\n1,x\r\n"), (Rows{{"1", "x"}}));
}

TEST(Query, CountsEachRowOnce) {
  EXPECT_EQ(CheckedQuery(Query("x", "(A)\nA(a int)\n1\n2\n")).count(), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(CheckedQuery(Query("x", "(A,A,A)\nA(a int)\n1\n2\n")).count(),
            (std::vector<std::uint64_t>{2, 2, 2}));
}

// Both shapes of a step that can pass the limit: a product, and a natural
// join whose rows all share one key. Either must be counted before the
// first row goes out.
TEST(Query, CountsPastTheLimitAreAnError) {
  // The message names the step, its tables (their header lines are its
  // notes) and why the result grows.
  const struct {
    const char* text;
    const char* message;
    std::vector<std::string> notes;
  } cases[] = {
      {"(A,B)\nA(a int)\n1\n2\n\nB(b int)\n1\n2\n",
       "in.txt:6: join step 1, 'A' with 'B', would give more than 3 rows: a Cartesian product of 2 \u00d7 2 "
       "rows "
       "(no attribute has the same name and type in both)",
       {"  2 | A(a int)", "  6 | B(b int)"}},
      {"(A,B)\nA(k int)\n1\n1\n\nB(k int)\n1\n1\n",
       "in.txt:6: join step 1, 'A' with 'B', would give more than 3 rows: a natural join on 'k int' in which "
       "one "
       "row matches up to 2 of the 2 rows of 'B'",
       {"  2 | A(k int)", "  6 | B(k int)"}},
  };
  for (const auto& [text, message, notes] : cases) {
    {
      const Query query("in.txt", text, 4);
      Collect sink(query);
      EXPECT_EQ(CheckedQuery(query).run(sink), (std::vector<std::uint64_t>{2, 4})) << text;
    }
    Collect untouched;
    try {
      const Query query("in.txt", text, 3);
      const CheckedQuery checked(query, CheckedQuery::FirstRows::AsRun);
      ADD_FAILURE() << "a fourth row passed a limit of three: " << text;
      checked.run(untouched);
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), message) << text;
      EXPECT_EQ(e.notes(), notes) << text;
    }
    EXPECT_TRUE(untouched.rows.empty()) << "nothing is written before the count is known: " << text;
  }
}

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
    const Query query("in.txt", text);
    CheckedQuery checked(query);
    std::string one;
    const auto counts = writeOutput(one, checked);
    // Read as a file, not held, it writes the same.
    const testing::StreamedText file(text);
    const Query streamed("in.txt", file);
    CheckedQuery checkedStreamed(streamed);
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
  EXPECT_LE(filter.bytes(), KeyFilter::kBudget);

  // Sized for more rows than the budget allows: the budget holds.
  const std::uint32_t one[] = {0};
  const KeyFilter huge(RowChunks("in.txt", block, input, 4096), std::size_t{1} << 40, one, {0});
  EXPECT_EQ(huge.bytes(), KeyFilter::kBudget);
}

// A first table of many chunks, read again from the input rather than
// held: the output, the counts, the warnings and the errors (with their
// line numbers) are those of the same text held in memory, with its rows
// checked, split and joined on one thread and on several. Warnings of one
// kind come from several chunks. Self joins hold the first table, split in
// sections on several threads; one-table queries copy it. The slices are
// kilobytes, so that a small table crosses hundreds of their boundaries.
TEST(Query, StreamedInputGivesWhatTheHeldInputGives) {
  const Slices slices{.chunk = 4096, .largestStretch = 700, .section = 2048};
  std::string emp = "E(n text, d int)\n";
  for (int i = 0; i < 6000; ++i) {
    emp += "name" + std::to_string(i) + "," + std::to_string(i % 7);
    if (i == 10 || i == 4501 || i == 5700) emp += ",extra";
    emp += i % 3 == 0 ? "\r\n" : "\n";
    if (i == 900 || i == 3600) emp += "D(d int),x\n";  // looks like a header: a warning
  }
  std::string dept = "\nD(d int, t text)\n";
  for (int d = 0; d < 7; ++d) dept += std::to_string(d) + ",dept" + std::to_string(d) + "\n";
  // (E,E) splits E as a right operand, on several threads when there are.
  for (const std::string& text : {"(E,D)\n" + emp + dept, "(E,E)\n" + emp + dept, "(E)\n" + emp,
                                  "(E,D)\n" + emp + "short\n" + dept, "(E,E)\n" + emp + "short\n" + dept}) {
    // With the first table's rows checked before the output is written,
    // or as it is written (deferred): the same outcome.
    auto outcome = [&](const ByteSource& input, unsigned threads, bool deferred = false) {
      try {
        const Query query("in.txt", input, Query::kRowLimit, threads, slices);
        CheckedQuery checked(query,
                             deferred ? CheckedQuery::FirstRows::AsRun : CheckedQuery::FirstRows::Before);
        EXPECT_EQ(checked.rowCheck() != nullptr, deferred);
        std::string out;
        const auto counts =
            threads == 1 ? writeOutput(out, checked) : writeOutputInParallel(out, checked, threads);
        if (checked.rowCheck() != nullptr) checked.rowCheck()->finish(query.firstRowCount());
        EXPECT_EQ(checked.count(), counts);
        return checked.warnings().text() + "|" + std::to_string(out.size()) + "|" + out;
      } catch (const Error& e) {
        return std::string("error: ") + e.what();
      }
    };
    const HeldText held(text);
    const testing::StreamedText file(text);
    const std::string expected = outcome(held, 1);
    // The fixture shows what it is meant to, with the line numbers of the
    // whole file.
    std::vector<std::string> shown = {"in.txt:13: row has 3 values", "2 more rows of 'E' have extra values"};
    if (text.find("short") != std::string::npos) {
      shown = {"error: in.txt:6005: row has 1 value"};
    } else if (text.starts_with("(E,D)")) {
      shown.push_back("in.txt:904: row of table 'E' looks like the header of table 'D'");
      shown.push_back("in.txt:3605: row of table 'E' looks like the header of table 'D'");
    }
    for (const std::string& part : shown) EXPECT_NE(expected.find(part), std::string::npos) << part;
    for (const unsigned threads : {1U, 3U}) {
      EXPECT_TRUE(outcome(file, threads) == expected) << threads << " threads";
      EXPECT_TRUE(outcome(file, threads, true) == expected) << threads << " threads, rows checked as written";
    }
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

  const Query query("in.txt", "(A,A,B,A,A,B,A)\nA(k int)\n1\n2\n\nB(k text, b int)\n1,5\n");
  const CheckedQuery checked(query);
  Collect sink(query);
  EXPECT_EQ(explain(checked, checked.run(sink)),
            "table 'A' (line 2): 2 rows\n"
            "step 1: 'A' with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 0, right position 0)\n"
            "  natural join: 2 rows\n"
            "step 2: result with 'B' (line 6, 1 row)\n"
            "  not paired, types differ: k int (left position 0) vs k text (right position 0)\n"
            "  Cartesian product (no attribute pairs): 2 rows\n"
            "  warning: line 6: step 2 is a Cartesian product, but attribute 'k' is 'int' in table 'A' and "
            "'text' in table 'B'\n"
            "step 3: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 0, right position 0)\n"
            "  not paired, types differ: k text (left position 1) vs k int (right position 0)\n"
            "  natural join: 2 rows\n"
            "step 4: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 0, right position 0)\n"
            "  not paired, types differ: k text (left position 1) vs k int (right position 0)\n"
            "  natural join: 2 rows\n"
            "step 5: result with 'B' (line 6, 1 row)\n"
            "  pair: b int (left position 2, right position 1)\n"
            "  pair: k text (left position 1, right position 0)\n"
            "  not paired, types differ: k int (left position 0) vs k text (right position 0)\n"
            "  natural join: 2 rows\n"
            "step 6: result with 'A' (line 2, 2 rows)\n"
            "  pair: k int (left position 0, right position 0)\n"
            "  not paired, types differ: k text (left position 1) vs k int (right position 0)\n"
            "  natural join: 2 rows\n");
}

}  // namespace
}  // namespace natjoin

// A query whose right operands do not fit its memory budget joins them a
// partition at a time and merges the runs back: it must give what the same
// query gives with every operand held, byte for byte, on any thread count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "errors/error.hpp"
#include "format/slices.hpp"
#include "output/output_writer.hpp"
#include "query/query.hpp"
#include "run/run.hpp"
#include "spill/spill_files.hpp"
#include "spill/spill_store.hpp"
#include "streamed_text.hpp"

namespace natjoin {
namespace {

struct Outcome {
  std::string out;
  std::vector<std::uint64_t> counts;
  std::vector<std::uint64_t> counted;  // by count(), as --explain and the row limit take them
  std::string warnings;
  std::size_t spilledSteps = 0;
};

// Small slices, so that a few thousand rows cross many chunks and stretches.
constexpr Slices kSmall{.chunk = 4096, .largestStretch = 700, .section = 2048};

Outcome run(const std::string& text, unsigned threads, MemoryBudget memory) {
  const testing::StreamedText file(text);
  Query query(LineOrigins("in.txt"), file, Query::kRowLimit, threads, kSmall, memory);
  natjoin::Run checked(query);
  Outcome o;
  o.counts = threads == 1 ? writeOutput(o.out, checked) : writeOutputInParallel(o.out, checked, threads);
  o.counted = checked.count();
  o.warnings = checked.warnings().text();
  o.spilledSteps = checked.spilled() == nullptr ? 0 : checked.spilled()->reports().size();
  return o;
}

std::string rows(const std::string& header, int count, auto&& row) {
  std::string text = header + "\n";
  for (int i = 0; i < count; ++i) text += row(i) + "\n";
  return text;
}

// Inputs whose steps spill in every way: many partitions, chunks of a
// partition (a key that holds most rows), a Cartesian product, two and
// three spilling steps in a chain, a table named twice, a self join, rows
// whose text a spill file must keep exactly (empty last values, CR LF, a
// CR inside a value, extra values), and a held step that gives each
// stretch of the first table hundreds of rows for a spilling one, whose
// partitions outgrow a spill file's read buffer.
std::vector<std::pair<std::string, std::string>> inputs() {
  const auto s = [](int i) { return std::to_string(i); };
  const std::string emp = rows("E(n text, d int, m int)", 3000,
                               [&](int i) { return "n" + s(i) + "," + s(i % 97) + "," + s(i % 13); });
  const std::string dept =
      rows("D(d int, t text)", 97, [&](int i) { return s(i) + ",t" + s(i) + (i % 5 ? "" : ",x"); });
  const std::string mgr = rows("M(m int, who text)", 40, [&](int i) { return s(i % 13) + ",w" + s(i); });
  const std::string skew =
      rows("K(d int, k text)", 2000, [&](int i) { return (i % 50 == 0 ? s(i % 97) : "7") + ",k" + s(i); });
  const std::string small = rows("P(p text)", 3, [&](int i) { return "p" + s(i); });
  const std::string empties = rows("Z(d int, a text, b text)", 300,
                                   [&](int i) { return s(i % 97) + "," + (i % 2 ? "a" : "") + ",,"; });
  const std::string first = rows("A(k int, a text)", 1500, [&](int i) { return s(i % 20) + ",a" + s(i); });
  const std::string fan = rows("F(k int, f int)", 600, [&](int i) { return s(i % 20) + "," + s(i); });
  const std::string wide = rows("W(f int, w text)", 600, [&](int i) { return s(599 - i) + ",w" + s(i); });
  return {
      {"chain of three joins", "(E,D,M)\n" + emp + "\n" + dept + "\n" + mgr},
      {"a skewed key", "(E,K)\n" + emp + "\n" + skew},
      {"a Cartesian step after a join", "(D,E,P)\n" + dept + "\n" + emp + "\n" + small},
      {"a table named twice", "(E,D,M,D)\n" + emp + "\n" + dept + "\n" + mgr},
      {"a self join", "(D,D)\n" + dept},
      {"empty last values", "(E,Z)\n" + emp + "\n" + empties},
      {"CR LF and a CR in a value",
       "(A,B)\r\nA(k int, v text)\r\n1,a\rb\r\n2,c\r\n1,d\r\n\r\nB(k int, w text)\r\n1,x\r\n1,y\r,z\r\n"},
      {"no row matches", "(E,B)\n" + emp + "\nB(d int, z text)\n1000,z\n"},
      {"many rows a stretch", "(A,F,W)\n" + first + "\n" + fan + "\n" + wide},
  };
}

TEST(Query, SpilledStepsGiveWhatHeldStepsGive) {
  for (const auto& [what, text] : inputs()) {
    const Outcome held = run(text, 1, {});
    ASSERT_EQ(held.spilledSteps, 0U) << what;
    ASSERT_GT(held.out.size(), text.size()) << what;
    // A budget of one byte spills every step; one of 80,000 bytes keeps
    // half for the run itself and holds the small operands in the rest,
    // spilling the large ones.
    for (const std::uint64_t budget : {std::uint64_t{1}, std::uint64_t{80000}}) {
      for (const unsigned threads : {1U, 2U, 8U}) {
        HeldSpills spills;
        const Outcome spilled = run(text, threads, MemoryBudget{budget, &spills});
        const std::string at =
            what + ", budget " + std::to_string(budget) + ", " + std::to_string(threads) + " threads";
        EXPECT_TRUE(spilled.out == held.out) << at;
        EXPECT_EQ(spilled.counts, held.counts) << at;
        EXPECT_EQ(spilled.counted, held.counts) << at;
        EXPECT_EQ(spilled.warnings, held.warnings) << at;
        if (budget == 1) {
          EXPECT_GT(spilled.spilledSteps, 0U) << at;
        }
      }
    }
  }
}

// Errors come out the same: a short row in a spilled right operand, and
// one in the first table, are listed as a held run lists them.
TEST(Query, SpilledStepsReportTheErrorsOfHeldSteps) {
  const std::string text = "(A,B)\nA(k int, v text)\n1,a\n2\n\nB(k int, w text)\n1,x\ny\n1,z\n";
  auto error = [&](MemoryBudget memory) {
    try {
      run(text, 2, memory);
    } catch (const Error& e) {
      std::string all = e.what();
      for (const std::string& note : e.notes()) all += "\n" + note;
      return all;
    }
    return std::string("no error");
  };
  HeldSpills spills;
  const std::string held = error({});
  EXPECT_NE(held, "no error");
  EXPECT_EQ(error(MemoryBudget{1, &spills}), held);
}

// A query whose steps spill runs once: its spilled right operands are
// released by the run that joins them. A second check of it is a clear
// logic error, not a crash over files that are gone; a query that holds
// every operand runs as often as asked.
TEST(Query, ASpillingQueryRunsOnce) {
  const std::string text = "(A,B)\nA(k int, v text)\n1,a\n2,b\n\nB(k int, w text)\n1,x\n2,y\n";
  HeldSpills spills;
  Query spilling(LineOrigins("in.txt"), text, Query::kRowLimit, 1, kSmall, MemoryBudget{1, &spills});
  {
    natjoin::Run first(spilling);
    std::string out;
    writeOutput(out, first);
    EXPECT_NE(out.find("\n1,a,x\n2,b,y\n"), std::string::npos) << out;
  }
  try {
    natjoin::Run second(spilling);
    ADD_FAILURE() << "a spilling query ran twice";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(
        e.what(),
        "the right operand of step 1 was joined by an earlier run: a query whose steps spill runs once");
  }
  Query held(LineOrigins("in.txt"), text);
  for (int i = 0; i < 2; ++i) {
    natjoin::Run checked(held);
    EXPECT_EQ(checked.count(), (std::vector<std::uint64_t>{2, 2}));
  }
}

// A spilling step gives its shape (its pairs, its fan-out of none), but
// never stands as a held step: its rows are joined a partition at a time.
TEST(Query, ASpillingStepIsNoHeldStep) {
  const std::string text = "(A,B,C)\nA(k int)\n1\n\nB(k int, w text)\n1,x\n\nC(w text)\nx\n";
  HeldSpills spills;
  const Query query(LineOrigins("in.txt"), text, Query::kRowLimit, 1, kSmall, MemoryBudget{1, &spills});
  ASSERT_EQ(query.plan().step(0).placement, Placement::Spilled);
  EXPECT_EQ(query.shape(0).largestFanOut(), 0U);
  EXPECT_THROW(query.heldSteps(SegmentBounds{.from = 0, .to = 2}), std::logic_error);
  EXPECT_NO_THROW(query.heldSteps(query.lastSegment()));
}

// Spill files in a directory: nothing is left there during the run or
// after it, and the output is the same.
TEST(Query, SpillFilesLeaveNothingInTheirDirectory) {
  const auto all = inputs();
  const auto& [what, text] = all.front();
  const Outcome held = run(text, 1, {});
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("natjoin-spill-test-" + std::to_string(::getpid()));
  std::filesystem::create_directory(dir);
  {
    SpillFiles files(dir.string(), true);
    const Outcome spilled = run(text, 2, MemoryBudget{1, &files});
    EXPECT_TRUE(spilled.out == held.out) << what;
    EXPECT_GT(files.written.load(), 0U);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
  EXPECT_THROW(SpillFiles((dir / "none").string(), true), Error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace natjoin

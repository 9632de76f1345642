// A first table read again from the input file rather than held in memory
// gives what the same text held gives, on one thread and on several.
#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <string>
#include <vector>

#include "errors/error.hpp"
#include "format/byte_source.hpp"
#include "format/slices.hpp"
#include "output/output_writer.hpp"
#include "output/text_printer.hpp"
#include "query/query.hpp"
#include "run/run.hpp"
#include "streamed_text.hpp"

namespace natjoin {
namespace {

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
        Query query(LineOrigins("in.txt"), input, Query::kRowLimit, threads, slices);
        natjoin::Run checked(query,
                             deferred ? natjoin::Run::FirstRows::AsRun : natjoin::Run::FirstRows::Before);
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

// A right operand is split on several threads in sections that the scan
// marked, each with the rows it counted before it. An input rewritten
// between the scan and the reading of the operand (here a long row of the
// last section becomes two short ones, the size unchanged) must not put a
// row outside its section: the run fails as for any input that changed.
TEST(Query, ARightOperandThatChangedSinceTheScanIsAnError) {
  class RewrittenAfterScan final : public ByteSource {
   public:
    RewrittenAfterScan(std::string_view before, std::string_view after) : before_(before), after_(after) {}
    std::uint64_t size() const override { return before_.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
      if (rewritten) return after_.readAt(offset, into);
      // The scan ends with a read past the last byte.
      const std::size_t n = before_.readAt(offset, into);
      if (n == 0) rewritten = true;
      return n;
    }
    mutable std::atomic<bool> rewritten{false};

   private:
    HeldText before_;
    HeldText after_;
  };
  std::string text = "(A,B)\nA(k int)\n1\n2\n\nB(k int, t text)\n";
  for (int i = 0; i < 2000; ++i) text += std::to_string(i % 3) + ",text" + std::to_string(i) + "\n";
  std::string changed = text;
  const std::size_t row = changed.rfind("1,text1999\n");
  changed.replace(row, 11, "1,t19\n2,t2\n");
  ASSERT_EQ(changed.size(), text.size());
  const Slices slices{.chunk = 4096, .largestStretch = 700, .section = 2048};
  const RewrittenAfterScan input(text, changed);
  try {
    Query query(LineOrigins("in.txt"), input, Query::kRowLimit, 2, slices);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "in.txt changed while it was read; the output would not match it");
  }
  EXPECT_TRUE(input.rewritten);
}

}  // namespace
}  // namespace natjoin

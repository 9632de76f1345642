// Inputs at the limits of what the tool takes: huge counts of attributes,
// tables, query names and values, and bytes that are not text. Each has a
// defined result, success or an error; none may crash. The inputs are made
// here, at run time; bench/limits.sh runs the same kinds at larger sizes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

using namespace std::string_literals;

// Joins `input` in a fresh directory, with the options given, and returns
// what follows the copy of the input and its line end: the result table.
std::string resultOf(const std::string& input, std::vector<std::string> options = {}) {
  ScratchDir dir;
  writeFile(dir / "in.txt", input);
  options.insert(options.end(), {"in.txt", "out.txt"});
  const RunResult r = runNatjoin(options, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  if (r.status != 0) return "";
  const std::string out = readFile(dir / "out.txt");
  EXPECT_EQ(out.compare(0, input.size() + 1, input + "\n"), 0) << "the output starts with the input";
  return out.substr(std::min(out.size(), input.size() + 1));
}

// n numbered items joined by sep: numbered(3, "a", " t", ", ") is
// "a0 t, a1 t, a2 t", numbered(3, "", "", ",") is "0,1,2".
std::string numbered(std::size_t n, const std::string& prefix, const std::string& suffix,
                     const std::string& sep) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i == 0 ? "" : sep) + prefix + std::to_string(i) + suffix;
  return s;
}

// A cap on the size of the files that this process and its children write,
// for the life of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit capped = old_;
    capped.rlim_cur = std::min(bytes, old_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &capped);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

TEST(Limits, InputsWithoutTheNamedTableFail) {
  const std::pair<std::string, std::string> cases[] = {
      {"(A)\n", "in.txt:1: query names table 'A', which is not in the file; the file holds no table"},
      {"(A)", "in.txt:1: query names table 'A', which is not in the file; the file holds no table"},
      {"(A)\n\n\n", "in.txt:1: query names table 'A', which is not in the file; the file holds no table"},
      {"", "in.txt:1: query names no table"},
      {"\n", "in.txt:1: query names no table"},
  };
  for (const auto& [input, message] : cases) {
    ScratchDir dir;
    writeFile(dir / "in.txt", input);
    const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << input;
    EXPECT_NE(r.err.find("natjoin: " + message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
  }
}

TEST(Limits, TenThousandAttributesJoinedWithThemselves) {
  const std::string attributes = numbered(10'000, "a", " t", ", ");
  const std::string rows = numbered(10'000, "x", "", ",") + "\n" + numbered(10'000, "y", "", ",") + "\n";
  const std::string result = resultOf("(W,W)\nW(" + attributes + ")\n" + rows);
  EXPECT_EQ(result, "result(" + attributes + ")\n" + rows);
}

TEST(Limits, LastOfAHundredThousandTables) {
  std::string input = "(T99999)\n";
  for (int i = 0; i < 100'000; ++i) input += "T" + std::to_string(i) + "(a t)\n" + std::to_string(i) + "\n\n";
  EXPECT_EQ(resultOf(input), "T99999(a t)\n99999\n");
}

TEST(Limits, OneTableNamedFiftyTimes) {
  std::string query = "(S";
  for (int i = 1; i < 50; ++i) query += ",S";
  const std::string rows = "1,a\n2,b\n2,c\n";
  const std::string result = resultOf(query + ")\nS(k int, v text)\n" + rows);
  EXPECT_EQ(result, "result(k int, v text)\n" + rows);
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 4);
}

// The values past the header's are ignored (and warned of, which -q
// silences here; the warnings test shows that warning).
TEST(Limits, MillionValuesInOneLineBeyondTheHeader) {
  const std::string line = numbered(1'000'000, "", "", ",") + "\n";
  EXPECT_EQ(resultOf("(A,B)\nA(a0 t)\n" + line + "\nB(a0 t)\n0\n", {"-q"}), "result(a0 t)\n0\n");
  const std::string wide = numbered(1'000, "a", " t", ", ");
  EXPECT_EQ(resultOf("(A,B)\nA(" + wide + ")\n" + line + "\nB(a0 t)\n0\n", {"-q"}),
            "result(" + wide + ")\n" + numbered(1'000, "", "", ",") + "\n");
}

TEST(Limits, NulBytesAndInvalidUtf8AreKeptByteForByte) {
  // A NUL, a lone continuation byte, an overlong "/", a surrogate and bytes
  // that never occur in UTF-8, in table names, attribute names, types and
  // values alike. The first rows match on k; the second ones do not.
  const std::string input =
      "(N\0\xff,M\xc3)\n"s
      "N\0\xff(k\0 \xfe\0t, v \x80)\n"s
      "\0\xff,\xed\xa0\x80\n"s
      "\0\xfe,x\n"s
      "\n"
      "M\xc3(k\0 \xfe\0t, w \xc0\xaf)\n"s
      "\0\xff,\xf8\0\n"s
      "\xff\0,z\n"s;
  EXPECT_EQ(resultOf(input), "result(k\0 \xfe\0t, v \x80, w \xc0\xaf)\n\0\xff,\xed\xa0\x80,\xf8\0\n"s);
}

TEST(Limits, ProductPastTheRowLimitFailsBeforeWriting) {
  // 50,000 x 50,000 rows: past 2,147,483,647, which the tool must find by
  // counting, not by writing the rows. Should it write them, the cap stops
  // it (SIGXFSZ) after a few megabytes instead of tens of gigabytes.
  const std::string rows = numbered(50'000, "", "", "\n") + "\n";
  ScratchDir dir;
  writeFile(dir / "in.txt", "(A,B)\nA(a int)\n" + rows + "\nB(b int)\n" + rows);
  const RunResult r = [&] {
    const FileSizeLimit cap(8 << 20);
    return runNatjoin({"in.txt", "out.txt"}, dir.path());
  }();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("natjoin: ", 0), 0U) << r.err;
  EXPECT_NE(r.err.find("in.txt:50004: join step 1, 'A' with 'B', would give more than 2147483647 rows: a "
                       "Cartesian product of 50,000 \u00d7 50,000 rows"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
}

}  // namespace
}  // namespace natjoin::testing

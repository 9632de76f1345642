// The result in each of its forms (--format): text, csv and tsv, with the
// values that trip a reader up, read back by the readers that people use,
// and the same rows in the same order whatever the threads and the budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

// Each value that a reader of CSV or TSV could take for something else, in
// each form: text (-r, the result as the text form writes it), csv, tsv.
TEST(Formats, TrickyValuesInEachForm) {
  const struct {
    const char* what;
    std::string input;
    std::string text, csv, tsv;
  } cases[] = {
      {"a quote",
       "(A,B)\nA(sku text, k int)\n\"Deluxe\" kit,1\nplain,2\n\nB(k int, label text)\n1,say \"hi\"\n2,x\n",
       "result(sku text, k int, label text)\n\"Deluxe\" kit,1,say \"hi\"\nplain,2,x\n",
       "sku,k,label\n\"\"\"Deluxe\"\" kit\",1,\"say \"\"hi\"\"\"\nplain,2,x\n",
       "sku\tk\tlabel\n\"Deluxe\" kit\t1\tsay \"hi\"\nplain\t2\tx\n"},
      // The extra values of a long row are left out of the result, as the
      // text form leaves them out: no comma of the row reaches a value.
      {"a comma from a long row", "(A,B)\nA(a text, k int)\nx,1,extra,more\n\nB(k int, b text)\n1,y,z\n",
       "result(a text, k int, b text)\nx,1,y\n", "a,k,b\nx,1,y\n", "a\tk\tb\nx\t1\ty\n"},
      {"an empty last value", "(A,B)\nA(a text, k int)\nx,1\n\nB(k int, b text)\n1,,\n",
       "result(a text, k int, b text)\nx,1,\n", "a,k,b\nx,1,\n", "a\tk\tb\nx\t1\t\n"},
      {"an empty first value", "(A)\nA(a text, k int)\n,1\n", "A(a text, k int)\n,1\n", "a,k\n,1\n",
       "a\tk\n\t1\n"},
      {"CR LF input", "(A,B)\r\nA(a text, k int)\r\nx,1\r\n\r\nB(k int, b text)\r\n1,y\r\n",
       "result(a text, k int, b text)\r\nx,1,y\r\n", "a,k,b\r\nx,1,y\r\n", "a\tk\tb\nx\t1\ty\n"},
      {"a CR inside a value", "(A)\nA(a text, k int)\nx\ry,1\n", "A(a text, k int)\nx\ry,1\n",
       "a,k\n\"x\ry\",1\n", "a\tk\nx\\ry\t1\n"},
      {"non-ASCII bytes",
       "(A)\nA(stra\xc3\x9f"
       "e text, k int)\nZ\xc3\xbcrich,1\n\xff\xfe,2\n",
       "A(stra\xc3\x9f"
       "e text, k int)\nZ\xc3\xbcrich,1\n\xff\xfe,2\n",
       "stra\xc3\x9f"
       "e,k\nZ\xc3\xbcrich,1\n\xff\xfe,2\n",
       "stra\xc3\x9f"
       "e\tk\nZ\xc3\xbcrich\t1\n\xff\xfe\t2\n"},
      {"a tab and a backslash", "(A)\nA(a text, k int)\nC:\\tmp\\x\ty,1\n",
       "A(a text, k int)\nC:\\tmp\\x\ty,1\n", "a,k\nC:\\tmp\\x\ty,1\n", "a\tk\nC:\\\\tmp\\\\x\\ty\t1\n"},
      {"spaces stay", "(A)\nA(a text, k int)\n  x , 1\n", "A(a text, k int)\n  x , 1\n", "a,k\n  x , 1\n",
       "a\tk\n  x \t 1\n"},
      {"an empty name, and a quote in a name", "(A)\nA( text, \"q\" int)\n1,2\n",
       "A( text, \"q\" int)\n1,2\n", ",\"\"\"q\"\"\"\n1,2\n", "\t\"q\"\n1\t2\n"},
      {"one column named nothing", "(A)\nA( int)\n1\n", "A( int)\n1\n", "\"\"\n1\n", "\n1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    const std::pair<std::vector<std::string>, std::string> forms[] = {
        {{"-r", "-q"}, c.text}, {{"--format=csv", "-q"}, c.csv}, {{"--format", "tsv", "-q"}, c.tsv}};
    for (const auto& [options, expected] : forms) {
      std::vector<std::string> args = options;
      args.insert(args.end(), {"in.txt", "out.txt"});
      const RunResult r = runNatjoin(args, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(readFile(dir / "out.txt"), expected) << options[0];
    }
    // --no-header leaves out the first line alone.
    for (const auto& [format, full] : {std::pair{"csv", c.csv}, std::pair{"tsv", c.tsv}}) {
      const RunResult r = runNatjoin({"--format", format, "--no-header", "-q", "in.txt", "-"}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, full.substr(full.find('\n') + 1)) << format;
    }
  }
}

// csv and tsv write the result alone, and everything else of a run stays:
// an error writes nothing and leaves OUT as it was, --strict fails on a
// warning, and text is the default, byte for byte as without --format.
TEST(Formats, EveryOtherOptionKeepsItsMeaning) {
  ScratchDir dir;
  const std::string input = "(A,B)\nA(a text, k int)\nx,1\n\nB(k int, b text)\n1,y\n";
  writeFile(dir / "in.txt", input);
  const RunResult plain = runNatjoin({"in.txt", "plain.txt"}, dir.path());
  const RunResult text = runNatjoin({"--format=text", "in.txt", "text.txt"}, dir.path());
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(readFile(dir / "text.txt"), readFile(dir / "plain.txt"));
  EXPECT_EQ(readFile(dir / "text.txt"), input + "\nresult(a text, k int, b text)\nx,1,y\n");

  writeFile(dir / "bad.txt", "(A,Nope)\nA(a text, k int)\nx,1\n");
  writeFile(dir / "warned.txt", "(A)\nA(a text, k int)\nx,1,2\n");
  for (const char* format : {"--format=csv", "--format=tsv"}) {
    SCOPED_TRACE(format);
    writeFile(dir / "out.txt", "kept");
    const RunResult bad = runNatjoin({format, "bad.txt", "out.txt"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.starts_with("natjoin: bad.txt:1: query names table 'Nope'")) << bad.err;
    EXPECT_EQ(readFile(dir / "out.txt"), "kept");
    const RunResult strict = runNatjoin({format, "--strict", "warned.txt", "out.txt"}, dir.path());
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(readFile(dir / "out.txt"), "kept");
    const RunResult warned = runNatjoin({format, "--explain", "warned.txt", "out.txt"}, dir.path());
    EXPECT_EQ(warned.status, 0);
    EXPECT_NE(warned.err.find("natjoin: warning: warned.txt:3: row has 3 values"), std::string::npos)
        << warned.err;
    EXPECT_NE(warned.err.find("table 'A' (line 2): 1 row"), std::string::npos) << warned.err;
    EXPECT_EQ(readFile(dir / "out.txt"),
              format == std::string("--format=csv") ? "a,k\nx,1\n" : "a\tk\nx\t1\n");
  }
  const RunResult noHeader = runNatjoin({"--no-header", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(noHeader.status, 2);
  EXPECT_TRUE(noHeader.err.starts_with(
      "natjoin: option '--no-header' needs '--format=csv' or '--format=tsv'\nusage: natjoin"))
      << noHeader.err;
}

// Many rows with values that need quotes and escapes: each form writes the
// same bytes at 1 to 3 threads, held or spilled (-S 1b: every right operand
// joined from disk), the input copied or not.
TEST(Formats, SameRowsAtEveryThreadCountAndBudget) {
  ScratchDir dir;
  std::string text = "(A,B,C)\nA(k int, a text)\n";
  for (int i = 0; i < 30000; ++i)
    text += std::to_string(i % 499) + (i % 7 == 0 ? ",say \"" : ",a\t\\") + std::to_string(i) + "\n";
  text += "\nB(k int, m int)\n";
  for (int i = 0; i < 499; ++i) text += std::to_string(i) + "," + std::to_string(i % 13) + "\n";
  text += "\nC(m int, c text)\n";
  for (int i = 0; i < 40; ++i) text += std::to_string(i % 13) + ",c\"" + std::to_string(i) + "\n";
  writeFile(dir / "in.txt", text);
  fs::create_directory(dir / "spill");
  for (const char* format : {"text", "csv", "tsv"}) {
    SCOPED_TRACE(format);
    const RunResult first = runNatjoin({"--format", format, "-j", "1", "in.txt", "first.txt"}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string expected = readFile(dir / "first.txt");
    EXPECT_GT(expected.size(), text.size());
    for (const std::vector<std::string>& options : {std::vector<std::string>{"-j", "2"},
                                                    {"-j", "3"},
                                                    {"-j", "1", "-S", "1b"},
                                                    {"-j", "2", "-S", "1b"},
                                                    {"-j", "3", "-S", "1b"}}) {
      std::vector<std::string> args{"--format", format, "-q", "-T", "spill", "--explain"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), {"in.txt", "out.txt"});
      const RunResult r = runNatjoin(args, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(readFile(dir / "out.txt") == expected) << ::testing::PrintToString(options);
      EXPECT_EQ(r.err.find("spilled:") != std::string::npos, options.size() == 4) << r.err;
      EXPECT_TRUE(fs::is_empty(dir / "spill"));
    }
  }
}

// The CSV read back by Python's csv module and by sqlite3's .import --csv
// gives the rows of the text form, value for value, header first; with the
// input's line ends LF or CR LF.
TEST(Formats, CsvReadsBackInPythonAndSqlite) {
  if (std::system("command -v python3 >/dev/null && command -v sqlite3 >/dev/null") != 0)
    GTEST_SKIP() << "needs python3 and sqlite3";
  ScratchDir dir;
  // The rows of the text form split at commas (no value holds one) against
  // those that each reader reads; sqlite3 gives them as JSON.
  writeFile(dir / "check.py", R"(import csv, json, subprocess, sys
text, out = sys.argv[1], sys.argv[2]
with open(text, newline="", encoding="utf-8", errors="surrogateescape") as f:
    lines = f.read().split(sys.argv[3])[:-1]
head = lines[0]
names = [a.strip().split(" ")[0] for a in head[head.index("(") + 1:-1].split(",")]
expected = [names] + [line.split(",") for line in lines[1:]]
with open(out, newline="", encoding="utf-8", errors="surrogateescape") as f:
    read = list(csv.reader(f))
if read != expected:
    sys.exit("python csv read %r\nexpected %r" % (read, expected))
dump = subprocess.run(["sqlite3", "-json", ":memory:", ".import --csv %s t" % out,
                       "select * from t"], capture_output=True, check=True).stdout
rows = json.loads(dump.decode("utf-8", "surrogateescape") or "[]")
got = [names] + [[row[n] for n in names] for row in rows]
if got != expected:
    sys.exit("sqlite3 read %r\nexpected %r" % (got, expected))
)");
  const std::string lf =
      "(Item,Label)\nItem(sku text, code int, note text)\n\"Deluxe\" kit,1,\"\n plain,2, spaced \n"
      "a\rb,3,,\nZ\xc3\xbcrich,4,x\ty\n\nLabel(code int, label text)\n1,say "
      "\"hi\"\n2,\"\"\n3,,\n4,\xc3\xa9t\xc3\xa9\n";
  std::string crlf;
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const auto& [what, input, eol] : {std::tuple{"LF", lf, "\\n"}, std::tuple{"CR LF", crlf, "\\r\\n"}}) {
    SCOPED_TRACE(what);
    writeFile(dir / "in.txt", input);
    ASSERT_EQ(runNatjoin({"-r", "in.txt", "text.txt"}, dir.path()).status, 0);
    const RunResult r = runNatjoin({"--format=csv", "in.txt", "out.csv"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string command = "cd '" + dir.path().string() + "' && python3 check.py text.txt out.csv $'" +
                                eol + "' > check.out 2>&1";
    EXPECT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0) << readFile(dir / "check.out");
  }
}

}  // namespace
}  // namespace natjoin::testing

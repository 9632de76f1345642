// Tables read from CSV and TSV files (--csv, --tsv): every case must give
// the rows that the text form gives for the same tables, and every fault
// of a file an error at its line, with nothing written.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::vector<std::string>>;

// A plain reader of the two forms, written apart from natjoin's own: CSV
// as RFC 4180 has it (a byte order mark skipped, LF or CR LF), TSV with
// its four escapes. Enough for the files of these tests, which are valid.
Rows readCsv(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  Rows rows;
  std::vector<std::string> row;
  std::string value;
  bool quoted = false;
  bool any = false;
  std::size_t emptyLines = 0;  // the empty lines that the last rows were
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        value += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        value += c;
      }
    } else if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      row.push_back(std::move(value));
      value.clear();
      any = true;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      emptyLines = any || !row.empty() ? 0 : emptyLines + 1;
      row.push_back(std::move(value));
      value.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      value += c;
      any = true;
    }
  }
  if (any) {
    row.push_back(std::move(value));
    rows.push_back(std::move(row));
  } else {
    // Empty lines at the end are no rows.
    rows.resize(rows.size() - emptyLines);
  }
  return rows;
}

Rows readTsv(const std::string& text) {
  Rows rows;
  std::vector<std::string> row;
  std::string value;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char e = text[++i];
      value += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
    } else if (c == '\t' || c == '\n') {
      row.push_back(std::move(value));
      value.clear();
      if (c == '\n') {
        rows.push_back(std::move(row));
        row.clear();
      }
    } else {
      value += c;
    }
  }
  return rows;
}

// The same tables in the text form, each value as a token (v0, v1, ...)
// that the text form holds as it stands; the query joins `order`. Equal
// values get equal tokens, so the join is the same.
struct TextForm {
  std::string input;
  std::vector<std::string> values;  // by token number
};

TextForm asTextForm(const std::vector<std::pair<std::string, Rows>>& tables) {
  TextForm out;
  std::map<std::string, std::size_t> tokens;
  const auto token = [&](const std::string& value) {
    const auto [at, added] = tokens.emplace(value, out.values.size());
    if (added) out.values.push_back(value);
    return "v" + std::to_string(at->second);
  };
  out.input = "(";
  for (std::size_t t = 0; t < tables.size(); ++t) out.input += (t > 0 ? "," : "") + tables[t].first;
  out.input += ")\n";
  std::map<std::string, bool> written;
  for (const auto& [name, rows] : tables) {
    if (written[name]) continue;
    written[name] = true;
    // Names as tokens too: a name of the files may hold a space or a comma.
    out.input += "\n" + name + "(";
    for (std::size_t c = 0; c < rows[0].size(); ++c)
      out.input += (c > 0 ? ", " : "") + token(rows[0][c]) + " text";
    out.input += ")\n";
    for (std::size_t r = 1; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) out.input += (c > 0 ? "," : "") + token(rows[r][c]);
      out.input += "\n";
    }
  }
  return out;
}

// Rows of tokens as the values they stand for.
Rows untokened(const Rows& rows, const std::vector<std::string>& values) {
  Rows out = rows;
  for (auto& row : out) {
    for (auto& value : row) value = values.at(std::stoul(value.substr(1)));
  }
  return out;
}

struct File {
  std::string name;
  std::string bytes;
};

struct Case {
  const char* what;
  bool tsv;
  std::vector<File> files;
  std::vector<std::string> order;  // the files as the command names them; "-" reads the first file
  std::vector<std::string> options;
};

// A table of `rows` rows of keys 0..rows-1 and a value of some width,
// quoted (then it holds a comma) or not.
std::string manyRows(const std::string& header, std::size_t rows, const std::string& tag,
                     bool quoted = true) {
  std::string text = header + "\n";
  for (std::size_t r = 0; r < rows; ++r) {
    text += std::to_string(r % 997) + "," + (quoted ? "\"" : "") + tag + " " + std::to_string(r) +
            (quoted ? ", with a comma\"\n" : " without a comma\n");
  }
  return text;
}

TEST(DelimitedInput, SameRowsAsTheTextFormOfTheSameTables) {
  const Case cases[] = {
      {"RFC 4180 quoting: commas, doubled quotes, CR LF and LF in quotes, a quoted key",
       false,
       {{"emp.csv", "name,dept\n\"Lee, Ann\",1\n\"say \"\"hi\"\"\",\"2\"\nBo,3\n\"two\nlines\",1\n"},
        {"dept.csv", "dept,label\n1,\"Sales\r\nEast\"\n2,\"\"\n\"3\",plain\n"}},
       {"emp.csv", "dept.csv"},
       {}},
      {"CR LF line ends and a byte order mark",
       false,
       {{"a.csv", "\xEF\xBB\xBFk,v\r\n1,x\r\n2,y\r\n"}, {"b.csv", "k,w\r\n2,z\r\n1,q\r\n1,r\r\n"}},
       {"a.csv", "b.csv"},
       {}},
      {"empty values, values of spaces, a one-column table",
       false,
       {{"a.csv", "k,v\n,x\n  ,y\n\t,z\n1,\n"}, {"one.csv", "k\n\n  \n1\n\"\"\n"}},
       {"a.csv", "one.csv"},
       {}},
      {"names that the text form's header could not hold",
       false,
       {{"a.csv", "\"order id\",\"x,y\",f(x)\n1,2,3\n"}, {"b.csv", "\"order id\",back\\slash\n1,\\\n"}},
       {"a.csv", "b.csv"},
       {}},
      {"values with backslashes and parentheses",
       false,
       {{"a.csv", "k,v\nb(x,\\n\na(,\\\\\n"}, {"b.csv", "k,w\na(,1\nb(x,2\n"}},
       {"a.csv", "b.csv"},
       {}},
      {"a key with a parenthesis, in a file read in place and in one copied",
       false,
       {{"a.csv", "k,v\nf),1\ng),2\n"}, {"b.csv", "k,w\n\"f)\",x\n\"g)\",y\n"}},
       {"a.csv", "b.csv"},
       {}},
      {"a self-join", false, {{"t.csv", "a,b\n1,2\n2,2\n1,3\n"}}, {"t.csv", "t.csv"}, {}},
      {"standard input", false, {{"s.csv", "k,v\n1,x\n2,y\n"}, {"b.csv", "k,w\n2,z\n"}}, {"-", "b.csv"}, {}},
      {"a Cartesian step", false, {{"a.csv", "x\n1\n2\n"}, {"b.csv", "y\np\nq\n"}}, {"a.csv", "b.csv"}, {}},
      {"a chain of three, one step a product",
       false,
       {{"a.csv", "k,v\n1,x\n2,y\n"}, {"b.csv", "k,w\n1,p\n2,q\n2,r\n"}, {"c.csv", "z\nz1\nz2\n"}},
       {"a.csv", "b.csv", "c.csv"},
       {}},
      {"a spilled step under -S 64K",
       false,
       {{"l.csv", manyRows("k,left", 3000, "l")}, {"r.csv", manyRows("k,right", 4000, "r")}},
       {"l.csv", "r.csv"},
       {"-S", "64K", "-j", "2"}},
      {"a spilled step of files read in place, under -S 64K",
       false,
       {{"l.csv", manyRows("k,left", 3000, "l", false)}, {"r.csv", manyRows("k,right", 4000, "r", false)}},
       {"l.csv", "r.csv"},
       {"-S", "64K", "-j", "2"}},
      {"files read in place and not: no line end at the end, empty lines at the end, one in the middle",
       false,
       {{"a.csv", "k,v\r\n1,x\r\n2,y"}, {"b.csv", "k,w\n2,z\n1,q\n\n\n"}, {"c.csv", "w\nz\n\nq\n"}},
       {"a.csv", "b.csv", "c.csv"},
       {}},
      {"TSV escapes",
       true,
       {{"a.tsv", "k\tv\n1\ttab\\there\n2\tline\\nend\n3\tback\\\\slash, comma\n"},
        {"b.tsv", "k\tw\n3\tx\\ry\n1\t\n2\t(p)\n"}},
       {"a.tsv", "b.tsv"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    std::map<std::string, Rows> read;
    for (const File& f : c.files) {
      writeFile(dir / f.name, f.bytes);
      read[f.name] = c.tsv ? readTsv(f.bytes) : readCsv(f.bytes);
    }
    // The tables as the query names them.
    std::vector<std::pair<std::string, Rows>> tables;
    for (const std::string& f : c.order) {
      const std::string file = f == "-" ? c.files[0].name : f;
      tables.emplace_back(f == "-" ? "stdin" : file.substr(0, file.find('.')), read[file]);
    }
    const TextForm text = asTextForm(tables);
    writeFile(dir / "in.txt", text.input);
    std::vector<std::string> textArgs = c.options;
    textArgs.insert(textArgs.end(), {"-q", "--format=csv", "in.txt", "text.csv"});
    const RunResult viaText = runNatjoin(textArgs, dir.path());
    ASSERT_EQ(viaText.status, 0) << viaText.err;
    const Rows expected = untokened(readCsv(readFile(dir / "text.csv")), text.values);
    ASSERT_GT(expected.size(), 1U);

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {c.tsv ? "--tsv" : "--csv", "-q", "-o", "out"});
    args.insert(args.end(), c.order.begin(), c.order.end());
    const RunResult r =
        runNatjoin(args, dir.path(), c.order[0] == "-" ? (dir / c.files[0].name).string() : "");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string out = readFile(dir / "out");
    EXPECT_EQ(c.tsv ? readTsv(out) : readCsv(out), expected);
    // The other form holds the same rows.
    args[c.options.size()] = c.tsv ? "--tsv" : "--csv";
    args.insert(args.begin(), c.tsv ? "--format=csv" : "--format=tsv");
    const RunResult other =
        runNatjoin(args, dir.path(), c.order[0] == "-" ? (dir / c.files[0].name).string() : "");
    ASSERT_EQ(other.status, 0) << other.err;
    const std::string otherOut = readFile(dir / "out");
    EXPECT_EQ(c.tsv ? readCsv(otherOut) : readTsv(otherOut), expected);
  }
}

// A value is quoted again only where CSV needs it, and the rows are those
// of the nested loop over the files' rows, in order.
TEST(DelimitedInput, WritesCsvAsItNeedsToBeWritten) {
  ScratchDir dir;
  writeFile(dir / "emp.csv", "name,dept\n\"ann\",1\n\"bob, jr\",2\ncy,1\n");
  writeFile(dir / "dept.csv", "dept,label\n1,\"a \"\"b\"\"\"\n2,\"x\ny\"\n1,z\n");
  const RunResult r = runNatjoin({"--csv", "emp.csv", "dept.csv"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "name,dept,label\n"
            "ann,1,\"a \"\"b\"\"\"\n"
            "ann,1,z\n"
            "\"bob, jr\",2,\"x\ny\"\n"
            "cy,1,\"a \"\"b\"\"\"\n"
            "cy,1,z\n");
}

// The warnings that apply to such files name the file and its line, as
// --explain does; --strict makes them errors, with nothing written; and
// --no-header leaves out the row of names.
TEST(DelimitedInput, WarningsAndOptionsNameTheFilesLines) {
  ScratchDir dir;
  writeFile(dir / "emp.csv", "name,dept\nann,1\n");
  writeFile(dir / "n.csv", "Name,x\nbo,2\n");
  const RunResult r = runNatjoin({"--csv", "--explain", "--no-header", "emp.csv", "n.csv"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ann,1,bo,2\n");
  EXPECT_NE(r.err.find("natjoin: warning: n.csv:1: step 1 is a Cartesian product, but attribute 'name' of "
                       "table 'emp' and 'Name' of table 'n' differ only in case"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("table 'emp' (emp.csv:1): 1 row\nstep 1: 'emp' with 'n' (n.csv:1, 1 row)"),
            std::string::npos)
      << r.err;
  const RunResult strict = runNatjoin({"--csv", "--strict", "-o", "out.csv", "emp.csv", "n.csv"}, dir.path());
  EXPECT_EQ(strict.status, 1);
  EXPECT_NE(strict.err.find("natjoin: error: n.csv:1: step 1 is a Cartesian product"), std::string::npos)
      << strict.err;
  EXPECT_FALSE(fs::exists(dir / "out.csv"));
}

// Each fault of a file: an error at its line, exit status 1, and OUT left
// as it was.
TEST(DelimitedInput, EachFaultIsAnErrorAtItsLine) {
  const struct {
    const char* what;
    bool tsv;
    std::string bytes;
    std::string error;  // the first line of standard error
  } cases[] = {
      {"a row with fewer values", false, "a,b\n1,2\n3\n",
       "natjoin: f:3: a row of 1 value under a header of 2 names: values are missing"},
      {"a row with more values", false, "a,b\n1,2,3\n",
       "natjoin: f:2: a row of 3 values under a header of 2 names: values are left over"},
      {"an unterminated quote, at the line where it opened", false, "a,b\n1,2\n3,\"open\n\nmore\n",
       "natjoin: f:3: "},
      {"a quote inside an unquoted value", false, "a,b\n1,x\"y\n", "natjoin: f:2: "},
      {"an empty file", false, "", "natjoin: f: the file is empty; its first line must name its columns"},
      {"an empty name", false, "a,,c\n1,2,3\n", "natjoin: f:1: column 2 of the header has no name"},
      {"a repeated name", false, "a,b,a\n1,2,3\n",
       "natjoin: f:1: the header names column 'a' twice (columns 1 and 3)"},
      {"a TSV row with fewer values", true, "a\tb\n1\t2\n\n3\n",
       "natjoin: f:3: a row of 1 value under a header of 2 names: values are missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    writeFile(dir / "f", c.bytes);
    writeFile(dir / "ok", "a\n1\n");
    writeFile(dir / "out", "kept");
    const RunResult r = runNatjoin({c.tsv ? "--tsv" : "--csv", "-o", "out", "ok", "f"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')).substr(0, c.error.size()), c.error) << r.err;
    EXPECT_EQ(readFile(dir / "out"), "kept");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"f", "ok", "out"}));
  }
}

// What the command line cannot run: a usage error, exit status 2.
TEST(DelimitedInput, CommandLineMistakes) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--csv"}, "natjoin: missing the files of the tables to join"},
      {{"--csv", "-", "a.csv", "-"}, "natjoin: standard input ('-') is named twice: it can be read once"},
      {{"--csv", "--tsv", "a.csv"}, "natjoin: options '--csv' and '--tsv' exclude each other"},
      {{"--csv", "--format=text", "a.csv"},
       "natjoin: the result of '--csv' cannot be written in the text form"},
      {{"-o", "out", "in.txt"}, "natjoin: option '-o' is for '--csv' and '--tsv'"},
      {{"--csv", "a.csv", "d/a.csv"}, "natjoin: files 'a.csv' and 'd/a.csv' would both be table 'a'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    ScratchDir dir;
    writeFile(dir / "a.csv", "k\n1\n");
    fs::create_directory(dir / "d");
    writeFile(dir / "d" / "a.csv", "k\n2\n");
    const RunResult r = runNatjoin(c.args, dir.path());
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.substr(0, c.error.size()), c.error) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Another path to the same file is the same table: a self-join.
  ScratchDir dir;
  writeFile(dir / "a.csv", "k,v\n1,x\n1,y\n");
  const RunResult r = runNatjoin({"--csv", "a.csv", "./a.csv"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "k,v\n1,x\n1,y\n");
}

}  // namespace
}  // namespace natjoin::testing

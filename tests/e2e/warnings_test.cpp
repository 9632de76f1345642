// The warnings, one case per slip that people make in a hand-written table
// file: the input, the exact standard error, and the output file, which is
// the same with and without the warning (the result that the input says,
// however unlikely it was meant). Each case runs four ways:
//  - plainly: exit 0, the warnings on standard error, OUT written;
//  - with -q: exit 0, nothing on standard error, the same OUT;
//  - with --strict: exit 1, the same warnings labelled errors and a last
//    line, an existing OUT left exactly as it was (or, for a clean file, as
//    a plain run);
//  - with --strict -q: as --strict, since the warnings are then the reason.
#include <gtest/gtest.h>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

const std::string kEmp = "Emp(name text, dept int)";
const std::string kDept = "\nDept(dept int, title text)\n1,Sales\n2,Audit\n";

// The query (Emp,Dept), Emp with the header and rows given, then Dept.
std::string emp(const std::string& header, const std::string& rows = "Ann,1\nBob,2\n",
                const std::string& dept = kDept) {
  return "(Emp,Dept)\n" + header + "\n" + rows + dept;
}

struct Case {
  const char* what;
  std::string input;
  std::string result;    // what OUT holds after the copy of the input and one line end
  std::string warnings;  // standard error of a plain run
  std::size_t count;     // the warnings in all, shown or not
};

const Case kCases[] = {
    {"a clean file", emp(kEmp),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n",
     "", 0},
    {"a missing comma in a header", emp("Emp(name text dept int)"),
     "result(name text dept int, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Ann,2,Audit\n"
     "Bob,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text dept int)\n"
     "  type 'text dept int' of attribute 'name' holds a space: is a comma missing?\n"
     "natjoin: warning: in.txt:3: row has 2 values but table 'Emp' declares 1 attribute\n"
     "  3 | Ann,1\n"
     "  1 more row of 'Emp' has extra values too\n"
     "  the extra values are ignored: is an attribute missing from the header at line 2, or does a value "
     "hold a comma?\n",
     2},
    {"a missing ')'", emp("Emp(name text, dept int"),
     "result(name text, dept in, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text, dept int\n"
     "  the line ends in 't', not ')': its last character is dropped, so the last attribute reads 'dept in'\n"
     "  natjoin reads it as Emp(name text, dept in)\n"
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept' is 'in' in table 'Emp' "
     "and 'int' in table 'Dept'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dept int\n"
     "  attributes pair only when name and type are equal; give 'dept' one type in both tables to join on "
     "it\n",
     2},
    {"a space after ')'", emp("Emp(name text, dept int) "),
     "result(name text, dept int), dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text, dept int) \n"
     "  the line ends in ' ', not ')': its last character is dropped, so the last attribute reads 'dept "
     "int)'\n"
     "  natjoin reads it as Emp(name text, dept int))\n"
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept' is 'int)' in table "
     "'Emp' and 'int' in table 'Dept'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dept int) \n"
     "  attributes pair only when name and type are equal; give 'dept' one type in both tables to join on "
     "it\n",
     2},
    {"';' for ','", emp("Emp(name text; dept int)"),
     "result(name text; dept int, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Ann,2,Audit\n"
     "Bob,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text; dept int)\n"
     "  type 'text; dept int' of attribute 'name' holds a space: is ';' meant to be ','?\n"
     "natjoin: warning: in.txt:3: row has 2 values but table 'Emp' declares 1 attribute\n"
     "  3 | Ann,1\n"
     "  1 more row of 'Emp' has extra values too\n"
     "  the extra values are ignored: is an attribute missing from the header at line 2, or does a value "
     "hold a comma?\n",
     2},
    {"a tab after a comma", emp("Emp(name text,\tdept int)"),
     "result(name text, \tdept int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text,\\x09dept int)\n"
     "  attribute name '\\x09dept' holds a tab; only spaces after a comma are skipped\n"
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute '\\x09dept' of table 'Emp' "
     "and "
     "'dept' of table 'Dept' differ by one letter\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text,\\x09dept int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     2},
    // Names that nearly match, each way: the join meant becomes a product.
    {"names that differ in case", emp("Emp(name text, Dept int)"),
     "result(name text, Dept int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'Dept' of table 'Emp' and "
     "'dept' of table 'Dept' differ only in case\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, Dept int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"names that differ in separators", emp("Emp(name text, dept_ int)"),
     "result(name text, dept_ int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept_' of table 'Emp' and "
     "'dept' of table 'Dept' differ only in '_' and '-'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dept_ int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"names one letter apart", emp("Emp(name text, depts int)"),
     "result(name text, depts int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'depts' of table 'Emp' and "
     "'dept' of table 'Dept' differ by one letter\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, depts int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"short names one letter apart are not near misses",
     emp("Emp(name text, dep int)", "Ann,1\n", "\nDept(dop int)\n1\n"),
     "result(name text, dep int, dop int)\n"
     "Ann,1,1\n",
     "", 0},
    // A product in a chain that joins; a query of products alone is meant.
    {"a product among joins",
     "(Emp,Dept,Site)\n" + kEmp + "\nAnn,1\nBob,2\n" + kDept + "\nSite(city text)\nOslo\nRome\n",
     "result(name text, dept int, title text, city text)\n"
     "Ann,1,Sales,Oslo\n"
     "Ann,1,Sales,Rome\n"
     "Bob,2,Audit,Oslo\n"
     "Bob,2,Audit,Rome\n",
     "natjoin: warning: in.txt:10: step 2 is a Cartesian product with table 'Site', which repeats each row "
     "so "
     "far 2 times, while the other steps join on attributes\n"
     "  10 | Site(city text)\n"
     "  no attribute of 'Site' has the name and type of one before it: is one of them misspelt?\n",
     1},
    // The query line and the names it uses.
    {"a query line without '('", "Emp,Dept\n" + kEmp + "\nAnn,1\nBob,2\n" + kDept,
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:1: query line does not read cleanly\n"
     "  1 | Emp,Dept\n"
     "  it has no '(': the table names are read from the whole line\n"
     "  the first line of the file is the query, such as (Emp,Dept)\n",
     1},
    {"a query line without ')'", "(Emp,Dept\n" + kEmp + "\nAnn,1\nBob,2\n" + kDept,
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:1: query line does not read cleanly\n"
     "  1 | (Emp,Dept\n"
     "  it has no ')': the table names are read up to the end of the line\n"
     "  the first line of the file is the query, such as (Emp,Dept)\n",
     1},
    {"a named table twice", emp(kEmp, "Ann,1\nBob,2\n", kDept + "\nDept(dept int)\n1\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:10: table 'Dept' is in the file twice; the query uses the first, at line 6\n"
     "  10 | Dept(dept int)\n"
     "  6 | Dept(dept int, title text)\n"
     "  this one is not read: rename one of them, or remove it\n",
     1},
    {"a table named 'result'", emp(kEmp, "Ann,1\nBob,2\n", kDept + "\nresult(name text)\nAnn\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n",
     "natjoin: warning: in.txt:10: the file holds a table named 'result', which the query does not name\n"
     "  10 | result(name text)\n"
     "  is this the output of an earlier run, joined again? (OUT may have been IN)\n",
     1},
    {"products alone", "(Emp,Site)\n" + kEmp + "\nAnn,1\nBob,2\n\nSite(city text)\nOslo\nRome\n",
     "result(name text, dept int, city text)\n"
     "Ann,1,Oslo\n"
     "Ann,1,Rome\n"
     "Bob,2,Oslo\n"
     "Bob,2,Rome\n",
     "", 0},

    {"a space before ')'", emp("Emp(name text, dept int )"),
     "result(name text, dept int , dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name text, dept int )\n"
     "  type 'int ' of attribute 'dept' ends in a space\n"
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept' is 'int ' in table "
     "'Emp' and 'int' in table 'Dept'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dept int )\n"
     "  attributes pair only when name and type are equal; give 'dept' one type in both tables to join on "
     "it\n",
     2},
    {"a header without types", emp("Emp(name, dept)"),
     "result(name, dept, dept dept, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:2: header of table 'Emp' does not read cleanly\n"
     "  2 | Emp(name, dept)\n"
     "  attribute 'name' has no type: write a name, one space and a type\n"
     "  attribute 'dept' has no type: write a name, one space and a type\n"
     "  natjoin reads it as Emp(name, dept, dept dept)\n"
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept' is 'dept' in table "
     "'Emp' and 'int' in table 'Dept'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name, dept)\n"
     "  attributes pair only when name and type are equal; give 'dept' one type in both tables to join on "
     "it\n",
     2},
    {"types that differ only in case", emp("Emp(name text, dept INT)"),
     "result(name text, dept INT, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dept' is 'INT' in table "
     "'Emp' and 'int' in table 'Dept'\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dept INT)\n"
     "  attributes pair only when name and type are equal, and these types differ in case; give 'dept' one "
     "type in both tables to join on it\n",
     1},
    {"types that differ, met at step 2",
     "(A,B,C)\nA(id int, x text)\n1,p\n\nB(x text, y text)\np,q\n\nC(id text, z text)\n1,r\n",
     "result(id int, x text, y text, id text, z text)\n"
     "1,p,q,1,r\n",
     "natjoin: warning: in.txt:8: step 2 is a Cartesian product, but attribute 'id' is 'int' in table 'A' "
     "and 'text' in table 'C'\n"
     "  8 | C(id text, z text)\n"
     "  2 | A(id int, x text)\n"
     "  attributes pair only when name and type are equal; give 'id' one type in both tables to join on it\n",
     1},
    {"a stray blank line inside a table", emp(kEmp, "Ann,1\n\nBob,2\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n",
     "natjoin: warning: in.txt:5: a table begins here, but the line has no '(': did a blank line end table "
     "'Emp' early?\n"
     "  5 | Bob,2\n"
     "  this line is not a row of 'Emp'; remove the blank line at line 4 to keep it there\n",
     1},
    {"two stray blank lines before two rows", emp(kEmp, "Ann,1\n\n\nBob,2\nCid,1\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n",
     "natjoin: warning: in.txt:6: a table begins here, but the line has no '(': did a blank line end table "
     "'Emp' early?\n"
     "  6 | Bob,2\n"
     "  this line and the 1 line after it are not rows of 'Emp'; remove the 2 blank lines at lines 4-5 to "
     "keep them there\n",
     1},
    {"rows with extra values, left and right",
     emp(kEmp, "Ann,1,Sales\nBob,2\nCid,1,x,y\n", "\nDept(dept int, title text)\n1,Sales\n2,Audit,Berlin\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n"
     "Bob,2,Audit\n"
     "Cid,1,Sales\n",
     "natjoin: warning: in.txt:3: row has 3 values but table 'Emp' declares 2 attributes\n"
     "  3 | Ann,1,Sales\n"
     "  1 more row of 'Emp' has extra values too\n"
     "  the extra values are ignored: is an attribute missing from the header at line 2, or does a value "
     "hold a comma?\n"
     "natjoin: warning: in.txt:9: row has 3 values but table 'Dept' declares 2 attributes\n"
     "  9 | 2,Audit,Berlin\n"
     "  the extra values are ignored: is an attribute missing from the header at line 7, or does a value "
     "hold a comma?\n",
     2},
    {"a missing blank line before a header",
     "(Emp,Dept)\nDept(dept int, title text)\n1,Sales\n\nEmp(name text, dept int)\nAnn,1\nDept(dept int, "
     "title text)\n2,Audit\n",
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n",
     "natjoin: warning: in.txt:7: row of table 'Emp' looks like the header of table 'Dept': is a blank line "
     "missing before it?\n"
     "  7 | Dept(dept int, title text)\n"
     "  a table begins only after a blank line; 'Dept' is read from line 2\n",
     1},
    {"a line of spaces that is a row of a one-attribute table",
     "(Tag,Dept)\nDept(dept int, title text)\n1,Sales\n\nTag(tag text)\nred\n  \nblue\n",
     "result(tag text, dept int, title text)\n"
     "red,1,Sales\n"
     "  ,1,Sales\n"
     "blue,1,Sales\n",
     "natjoin: warning: in.txt:7: line holds only spaces or tabs, so it is a row of table 'Tag', not a "
     "blank line\n"
     "  7 |   \n"
     "  a blank line, which ends a table, must be empty\n",
     1},
    {"one slip in five tables",
     "(A,B,C,D,E)\nA(k int\n1\n\nB(k int\n1\n\nC(k int\n1\n\nD(k int\n1\n\nE(k int\n1\n",
     "result(k in)\n"
     "1\n",
     "natjoin: warning: in.txt:2: header of table 'A' does not read cleanly\n"
     "  2 | A(k int\n"
     "  the line ends in 't', not ')': its last character is dropped, so the last attribute reads 'k in'\n"
     "  natjoin reads it as A(k in)\n"
     "natjoin: warning: in.txt:5: header of table 'B' does not read cleanly\n"
     "  5 | B(k int\n"
     "  the line ends in 't', not ')': its last character is dropped, so the last attribute reads 'k in'\n"
     "  natjoin reads it as B(k in)\n"
     "natjoin: warning: in.txt:8: header of table 'C' does not read cleanly\n"
     "  8 | C(k int\n"
     "  the line ends in 't', not ')': its last character is dropped, so the last attribute reads 'k in'\n"
     "  natjoin reads it as C(k in)\n"
     "natjoin: warning: 2 more headers that do not read cleanly (not shown)\n",
     5},
};

TEST(Warnings, EachSlipWarnsAndChangesNothingElse) {
  for (const Case& c : kCases) {
    ScratchDir dir;
    writeFile(dir / "in.txt", c.input);
    const std::string output = c.input + "\n" + c.result;

    const RunResult plain = runNatjoin({"in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(plain.status, 0) << c.what;
    EXPECT_EQ(plain.err, c.warnings) << c.what;
    EXPECT_EQ(plain.out, "") << c.what;
    EXPECT_EQ(readFile(dir / "out.txt"), output) << c.what;

    const RunResult quiet = runNatjoin({"-q", "in.txt", "quiet.txt"}, dir.path());
    EXPECT_EQ(quiet.status, 0) << c.what;
    EXPECT_EQ(quiet.err, "") << c.what;
    EXPECT_EQ(readFile(dir / "quiet.txt"), output) << c.what;

    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--strict"}, std::vector<std::string>{"--strict", "-q"}}) {
      writeFile(dir / "strict.txt", "precious");
      std::vector<std::string> args = options;
      args.insert(args.end(), {"in.txt", "strict.txt"});
      const RunResult strict = runNatjoin(args, dir.path());
      if (c.count == 0) {
        EXPECT_EQ(strict.status, 0) << c.what;
        EXPECT_EQ(strict.err, "") << c.what;
        EXPECT_EQ(readFile(dir / "strict.txt"), output) << c.what;
        continue;
      }
      const std::string last = "natjoin: " + std::to_string(c.count) +
                               (c.count == 1 ? " warning, which --strict makes an error"
                                             : " warnings, which --strict makes errors") +
                               "; nothing was written\n";
      EXPECT_EQ(strict.status, 1) << c.what;
      // The same list, each line labelled an error.
      std::string errors = c.warnings;
      for (std::size_t at = 0; (at = errors.find("natjoin: warning: ", at)) != std::string::npos;) {
        errors.replace(at, 18, "natjoin: error: ");
      }
      EXPECT_EQ(strict.err, errors + last) << c.what;
      EXPECT_EQ(readFile(dir / "strict.txt"), "precious") << c.what;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "out.txt", "quiet.txt", "strict.txt"}))
        << c.what << ": no temporary file is left";
  }
}

// A large right operand joined with a small first table keeps only the
// rows that can match; the warnings about its rows come all the same.
TEST(Warnings, RowsThatAStepDropsAreWarnedOfToo) {
  std::string input = "(S,Big)\nS(k int)\n1\n\nBig(k int, v text)\n";
  for (int i = 0; i < 100'000; ++i) {
    input += i == 50'000 ? "50000,x,extra\n" : i == 70'000 ? "S(k int),y\n" : std::to_string(i) + ",x\n";
  }
  ScratchDir dir;
  writeFile(dir / "in.txt", input);
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "natjoin: warning: in.txt:50006: row has 3 values but table 'Big' declares 2 attributes\n"
            "  50006 | 50000,x,extra\n"
            "  the extra values are ignored: is an attribute missing from the header at line 5,"
            " or does a value hold a comma?\n"
            "natjoin: warning: in.txt:70006: row of table 'Big' looks like the header of table 'S':"
            " is a blank line missing before it?\n"
            "  70006 | S(k int),y\n"
            "  a table begins only after a blank line; 'S' is read from line 2\n");
  EXPECT_EQ(readFile(dir / "out.txt"), input + "\nresult(k int, v text)\n1,x\n");
}

}  // namespace
}  // namespace natjoin::testing

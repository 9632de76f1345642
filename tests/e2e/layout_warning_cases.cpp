// Slips in how the file is laid out: a query line without its
// parentheses, tables that share a name or bear the result's, blank lines
// that end a table early or are missing, and rows with extra values.
#include "warning_cases.hpp"

namespace natjoin::testing {

const std::vector<WarningCase> kLayoutWarningCases = {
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
};

}  // namespace natjoin::testing

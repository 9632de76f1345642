// Slips in a table's header line: a missing comma or ')', a stray space,
// ';' or tab, attributes without types; and a clean file, which warns of
// nothing. The last case has more slips than are shown.
#include "warning_cases.hpp"

namespace natjoin::testing {
namespace {

// Where a slip merges Emp's two attributes into one, every row of Emp has a
// value more than its header declares, which is warned of too.
const std::string kEmpRowsHaveExtraValues =
    "natjoin: warning: in.txt:3: row has 2 values but table 'Emp' declares 1 attribute\n"
    "  3 | Ann,1\n"
    "  1 more row of 'Emp' has extra values too\n"
    "  the extra values are ignored: is an attribute missing from the header at line 2, or does a value "
    "hold a comma?\n";

}  // namespace

// Each entry holds a label, the input, the expected result, the expected warnings in full, and how
// many warnings there are, counting those that are only summed up: the last case prints three,
// then "2 more headers", and so has 5. The results show what a slip does to the join. Without its
// ')' Emp's header loses the 't' of 'int', 'dept in' no longer pairs with Dept's 'dept int', and
// two rows times two give four. In the last case all five headers lose the same letter, so 'k in'
// still pairs everywhere and one row comes out. Changing a warning's wording or a line of the
// input means changing the texts here too.
const std::vector<WarningCase> kHeaderWarningCases = {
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
     "  type 'text dept int' of attribute 'name' holds a space: is a comma missing?\n" +
         kEmpRowsHaveExtraValues,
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
     "  type 'text; dept int' of attribute 'name' holds a space: is ';' meant to be ','?\n" +
         kEmpRowsHaveExtraValues,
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

}  // namespace natjoin::testing

// Steps that become Cartesian products where a join was likely meant:
// attribute names or types that nearly match, and a product among steps
// that join; products that are plainly meant warn of nothing.
#include "warning_cases.hpp"

namespace natjoin::testing {

const std::vector<WarningCase> kStepWarningCases = {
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
    {"names with two neighbouring letters swapped", emp("Emp(name text, dpet int)"),
     "result(name text, dpet int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n"
     "Bob,2,1,Sales\n"
     "Bob,2,2,Audit\n",
     "natjoin: warning: in.txt:6: step 1 is a Cartesian product, but attribute 'dpet' of table 'Emp' and "
     "'dept' of table 'Dept' differ by two neighbouring letters swapped\n"
     "  6 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dpet int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"a name of 3 letters with one left out", emp("Emp(name text, dep int)", "Ann,1\n"),
     "result(name text, dep int, dept int, title text)\n"
     "Ann,1,1,Sales\n"
     "Ann,1,2,Audit\n",
     "natjoin: warning: in.txt:5: step 1 is a Cartesian product, but attribute 'dep' of table 'Emp' and "
     "'dept' of table 'Dept' differ by one letter\n"
     "  5 | Dept(dept int, title text)\n"
     "  2 | Emp(name text, dep int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"names that differ in case and separators together",
     emp("Emp(name text, DEPT_NO int)", "Ann,1\n", "\nDept(dept-no int, title text)\n1,Sales\n"),
     "result(name text, DEPT_NO int, dept-no int, title text)\n"
     "Ann,1,1,Sales\n",
     "natjoin: warning: in.txt:5: step 1 is a Cartesian product, but attribute 'DEPT_NO' of table 'Emp' and "
     "'dept-no' of table 'Dept' differ only in case and in '_' and '-'\n"
     "  5 | Dept(dept-no int, title text)\n"
     "  2 | Emp(name text, DEPT_NO int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"names one multibyte character apart",
     emp("Emp(name text, na\u00efve int)", "Ann,1\n", "\nDept(naive int, title text)\n1,Sales\n"),
     "result(name text, na\u00efve int, naive int, title text)\n"
     "Ann,1,1,Sales\n",
     "natjoin: warning: in.txt:5: step 1 is a Cartesian product, but attribute 'na\u00efve' of table 'Emp' "
     "and "
     "'naive' of table 'Dept' differ by one letter\n"
     "  5 | Dept(naive int, title text)\n"
     "  2 | Emp(name text, na\u00efve int)\n"
     "  attributes pair only when name and type are equal; give both one name to join on it\n",
     1},
    {"names of separators alone are not near misses",
     emp("Emp(name text, _ int)", "Ann,1\n", "\nDept(- int, title text)\n1,Sales\n"),
     "result(name text, _ int, - int, title text)\n"
     "Ann,1,1,Sales\n",
     "", 0},
    // Key values with spaces around them: a step that gives no rows.
    {"a step that gives no rows over key values with spaces around them", emp(kEmp, "Ann, 1\nBob, 2\n"),
     "result(name text, dept int, title text)\n",
     "natjoin: warning: in.txt:3: step 1 gives no rows, but ' 1' of attribute 'dept' in table 'Emp' and '1' "
     "in table 'Dept' are equal once the spaces around them are stripped\n"
     "  3 | Ann, 1\n"
     "  7 | 1,Sales\n"
     "  a space next to a comma is part of the value: write the values without spaces around them\n",
     1},
    {"spaces around key values in the right operand, a step of no rows",
     emp(kEmp, "Ann,1\n", "\nDept(dept int, title text)\n 1 ,Sales\n"),
     "result(name text, dept int, title text)\n",
     "natjoin: warning: in.txt:6: step 1 gives no rows, but '1' of attribute 'dept' in table 'Emp' and ' 1 ' "
     "in table 'Dept' are equal once the spaces around them are stripped\n"
     "  6 |  1 ,Sales\n"
     "  3 | Ann,1\n"
     "  a space next to a comma is part of the value: write the values without spaces around them\n",
     1},
    {"spaces around key values of a step that gives rows", emp(kEmp, "Ann,1\nBob, 2\n"),
     "result(name text, dept int, title text)\n"
     "Ann,1,Sales\n",
     "", 0},
    {"short names one letter apart are not near misses",
     emp("Emp(name text, dep int)", "Ann,1\n", "\nDept(dop int)\n1\n"),
     "result(name text, dep int, dop int)\n"
     "Ann,1,1\n",
     "", 0},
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
    {"products alone", "(Emp,Site)\n" + kEmp + "\nAnn,1\nBob,2\n\nSite(city text)\nOslo\nRome\n",
     "result(name text, dept int, city text)\n"
     "Ann,1,Oslo\n"
     "Ann,1,Rome\n"
     "Bob,2,Oslo\n"
     "Bob,2,Rome\n",
     "", 0},
};

}  // namespace natjoin::testing

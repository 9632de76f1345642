#pragma once

// The cases of the warnings test (warnings_test.cpp), a file of them for
// each kind of slip: in a header line (header_warning_cases.cpp), in the
// attributes a step pairs (step_warning_cases.cpp), and in the file's layout
// of query line, tables and rows (layout_warning_cases.cpp).
#include <cstddef>
#include <string>
#include <vector>

namespace natjoin::testing {

inline const std::string kEmp = "Emp(name text, dept int)";
inline const std::string kDept = "\nDept(dept int, title text)\n1,Sales\n2,Audit\n";

// The query (Emp,Dept), Emp with the header and rows given, then Dept.
inline std::string emp(const std::string& header, const std::string& rows = "Ann,1\nBob,2\n",
                       const std::string& dept = kDept) {
  return "(Emp,Dept)\n" + header + "\n" + rows + dept;
}

struct WarningCase {
  const char* what;
  std::string input;
  std::string result;    // what OUT holds after the copy of the input and one line end
  std::string warnings;  // standard error of a plain run
  std::size_t count;     // the warnings in all, shown or not
};

extern const std::vector<WarningCase> kHeaderWarningCases;
extern const std::vector<WarningCase> kStepWarningCases;
extern const std::vector<WarningCase> kLayoutWarningCases;

}  // namespace natjoin::testing

#pragma once

#include <string_view>

namespace natjoin {

// How two names that are not equal nearly match, the way a name is
// mistyped or written in another style; the first way that applies. Edits
// are counted in characters where both names are valid UTF-8 (naïve,
// naive: one letter), else in bytes; so are the lengths below.
enum class NearMiss {
  None,
  Case,               // equal ignoring ASCII case: dept, Dept
  Separators,         // equal once '_' and '-' are removed: dept_no, deptno
  CaseAndSeparators,  // both: DEPT_NO, dept-no
  OneEdit,            // one letter left out of a name of 3 or more (dep, dept), or one
                      // letter replaced in names of 4 or more (dapt, dept)
  Swap,               // two neighbouring letters swapped, in names of 3 or more: dpet, dept
};

// Names that both consist only of '_' and '-' are no near miss: both
// reduce to nothing, which says nothing of what was meant.
NearMiss nearMiss(std::string_view a, std::string_view b);

// How a message says that two names differ in this way: "differ only in
// case". Empty for None.
std::string_view howTheyDiffer(NearMiss miss);

}  // namespace natjoin

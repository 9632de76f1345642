#pragma once

#include <string>

namespace natjoin::testing {

// A small input whose two tables join on one attribute, and the whole
// output of it: the input, one line end, and the result.
inline const std::string kGood = "(A,B)\nA(k int, v text)\n1,x\n\nB(k int, w text)\n1,y\n";
inline const std::string kGoodOutput = kGood + "\nresult(k int, v text, w text)\n1,x,y\n";

}  // namespace natjoin::testing

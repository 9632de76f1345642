#pragma once

#include <string>

namespace natjoin::testing {

// Two one-column tables of n rows each, whose product is n * n rows.
inline std::string cartesianOf(int n) {
  std::string text = "(A,B)\nA(a int)\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "\n";
  text += "\nB(b int)\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "\n";
  return text;
}

}  // namespace natjoin::testing

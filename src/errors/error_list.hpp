#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "errors/error.hpp"

namespace natjoin {

// Errors of one run that are reported at once, each at the line of the
// input it is about, so that they can be shown in the order of the file
// among the warnings found with them; and the lines that count those of a
// kind not shown ("natjoin: 5 more rows with too few values (not shown)").
struct ErrorList {
  // The line of an error about no line of the input: after every other.
  static constexpr std::size_t kNoLine = std::numeric_limits<std::size_t>::max();

  struct Entry {
    std::size_t line = kNoLine;
    Error error;
  };
  std::vector<Entry> entries;  // in line order; those of one line in the order added
  std::vector<std::string> more;

  // One error.
  static ErrorList of(const Error& error, std::size_t line = kNoLine);
  // Adds an error, after those of its line and before those of later ones.
  void add(std::size_t line, const Error& error);
  // Adds the other's errors by their lines, and its counting lines after
  // these.
  void add(const ErrorList& other);
  bool empty() const { return entries.empty(); }

  // All of them as one Error (see together()). Requires !empty().
  Error error() const;
};

}  // namespace natjoin

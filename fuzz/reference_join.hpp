#pragma once

// The fuzz target's reference: what the tool must do with an input, worked
// out from the bytes by the plainest means, with nothing of the tool's own
// join (see reference_join.cpp).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin::check {

// Values of a row: views into the input under check.
using Row = std::vector<std::string_view>;

struct RefTable {
  std::vector<std::string> names;
  std::vector<std::string> types;
  std::vector<Row> rows;
};

// What the tool must do with an input.
struct Expected {
  enum class Outcome {
    Rejected,      // an Error
    PastRowLimit,  // every named table is well formed, but a row count passes the limit: an Error
    Result,        // the result table
  };
  Outcome outcome = Outcome::Rejected;
  std::string why;  // what is wrong with a rejected input
  std::string lineEnd;
  std::string name;                   // of the result table
  RefTable result;                    // its heading, and its rows with Outcome::Result
  std::vector<std::uint64_t> counts;  // with Outcome::Result: rows of the first table, then of each step
  // With Outcome::Result: the tables that the query names, in its order,
  // each cut to its header's width.
  std::vector<std::string> names;
  std::vector<RefTable> operands;
};

// The outcome for the whole input `bytes`, which must outlive it: its rows
// are views into them. Counts stop at kCheckRowLimit, as the tool's do.
Expected reference(std::string_view bytes);

// The result's header line and a value line as the tool must write them,
// each with its line end.
std::string headerLine(const Expected& e);
std::string valueLine(const Row& row, std::string_view lineEnd);

// Whether readTable gives the result back exactly as it was written.
bool textFormHolds(const Expected& e);

}  // namespace natjoin::check

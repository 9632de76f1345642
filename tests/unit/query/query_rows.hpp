#pragma once

// A query's result as whole rows, which tests compare with the rows they
// expect: the pipeline's groups expanded value by value.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/split.hpp"
#include "query/pipeline.hpp"
#include "query/query.hpp"
#include "run/run.hpp"

namespace natjoin::testing {

using Rows = std::vector<std::vector<std::string>>;

// Expands every group into whole rows, value by value.
struct Collect {
  Collect() = default;  // for queries of one step at most
  explicit Collect(const Query& query) : steps(query.heldSteps(query.lastSegment())) {}
  std::span<const JoinStep* const> steps;
  Rows rows;
  std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    std::vector<std::string_view> values;
    splitFirstPieces(left.firstText, left.firstText.size() + 1, values);
    for (std::size_t s = 0; s < left.path.size(); ++s) steps[s]->appendKept(left.path[s], values);
    if (last == nullptr) {
      rows.emplace_back(values.begin(), values.end());
      return 1;
    }
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      std::vector<std::string_view> row = values;
      last->appendKept(r, row);
      rows.emplace_back(row.begin(), row.end());
      ++n;
    }
    return n;
  }
};

// The rows of the query in `text`, read as the file in.txt; with `counts`,
// the rows of the first table and of each step go there too.
inline Rows evaluate(const std::string& text, std::vector<std::uint64_t>* counts = nullptr) {
  Query query(LineOrigins("in.txt"), text);
  Collect sink(query);
  const auto c = natjoin::Run(query).run(sink);
  if (counts != nullptr) *counts = c;
  return sink.rows;
}

}  // namespace natjoin::testing

// What a query may not pass: the row limit, and the memory it holds.

#include <span>
#include <string>
#include <vector>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "run/query.hpp"

namespace natjoin {

// Carries an upper bound on the row count from stage to stage, multiplying it by each step's
// largest fan-out. A stage past the limit is remembered in mightPass, because a later fan-out of 0
// takes the bound back to 0.
bool Query::mightPassRowLimit(std::uint64_t rows, std::size_t from) const {
  // The most rows the stage and each step after it could give.
  std::uint64_t bound = rows;
  bool mightPass = bound > rowLimit_;
  for (const JoinStep* step : std::span(steps_).subspan(from)) {
    // A spilling step's rows are counted as it runs.
    const std::uint64_t fanOut = step->largestFanOut();
    // Dividing first keeps the product from overflowing, and the bound stops at one past the
    // limit. With a limit of 100 and a fan-out of 3, 100 / 3 is 33: 33 rows give 99, but 34 give
    // 101. The test for 0 must come first, as it guards the division.
    bound = fanOut != 0 && bound > rowLimit_ / fanOut ? rowLimit_ + 1 : bound * fanOut;
    mightPass = mightPass || bound > rowLimit_;
  }
  return mightPass;
}

void Query::outOfMemory(const TableBlock& block) const {
  // Rounds up, so a single byte shows as 1 MiB.
  const auto mib = [](std::uint64_t bytes) { return grouped((bytes + (1 << 20) - 1) >> 20) + " MiB"; };
  const Error at =
      errorAt(file_, block.headerLine,
              "out of memory holding table " + quoted(block.name) + " (" + plural(block.rowCount, "row") +
                  ", " + mib(block.bodySize) + " of text) within " +
                  (memory_.bytes == memory_plan::kUnlimited ? "no memory budget"
                                                            : "a memory budget of " + mib(memory_.bytes)),
              block.header);
  std::vector<std::string> notes = at.notes();
  notes.push_back("  with a smaller budget (-S), natjoin joins the tables that do not fit it from disk");
  throw Error(at.what(), std::move(notes));
}

void Query::tooManyRows(std::size_t stage) const {
  const TableBlock& first = *first_->block;
  const LimitedTable firstTable{first.name, first.rowCount, first.headerLine, first.header};
  // Stage 0 is the first table, which no step made. It must leave here, since stage n is the
  // result of steps_[n - 1].
  if (stage == 0) throw natjoin::tooManyRows(file_, rowLimit_, 0, firstTable, {}, {}, 0);
  const JoinStep& step = *steps_[stage - 1];
  const Operand& right = *rights_[stage - 1];
  const TableBlock& table = *right.block;
  std::vector<std::string> paired;
  for (const std::uint32_t k : step.pairedRight()) {
    paired.push_back(right.attributes.names[k] + " " + right.attributes.types[k]);
  }
  throw natjoin::tooManyRows(file_, rowLimit_, stage, firstTable,
                             LimitedTable{table.name, table.rowCount, table.headerLine, table.header}, paired,
                             step.largestFanOut());
}

}  // namespace natjoin

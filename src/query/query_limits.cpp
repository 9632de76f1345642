// What a query may not pass: the row limit.

#include <span>
#include <string>
#include <vector>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "query/query.hpp"

namespace natjoin {

bool Query::mightPassRowLimit(std::uint64_t rows, std::size_t from) const {
  // The most rows the stage and each step after it could give.
  std::uint64_t bound = rows;
  bool mightPass = bound > rowLimit_;
  for (std::size_t s = from; s < stepCount(); ++s) {
    // A spilling step's shape has no rows: they are counted as it runs.
    const std::uint64_t fanOut = shape(s).largestFanOut();
    bound = fanOut != 0 && bound > rowLimit_ / fanOut ? rowLimit_ + 1 : bound * fanOut;
    mightPass = mightPass || bound > rowLimit_;
  }
  return mightPass;
}

void Query::tooManyRows(std::size_t stage) const {
  const TableBlock& first = *this->first().block;
  const LimitedTable firstTable{first.name, first.rowCount, first.headerLine, first.header};
  if (stage == 0) throw natjoin::tooManyRows(file_, rowLimit_, 0, firstTable, {}, {}, 0);
  const JoinStep& step = shape(stage - 1);
  const Operand& right = this->right(stage - 1);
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

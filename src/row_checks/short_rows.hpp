#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checks/operand.hpp"
#include "errors/error_list.hpp"
#include "errors/line_origins.hpp"

namespace natjoin {

// The rows of a run's tables that hold fewer values than their table
// declares, gathered from every table that is read so that one run
// reports them all, in the order of their lines: the first kShown in full,
// then how many more. Rows come in any order (a right operand is read
// before the first table, sections on several threads); only the kShown
// earliest are kept.
class ShortRows {
 public:
  static constexpr std::size_t kShown = 3;

  // Takes a short row of the operand; its line is the file's.
  void add(const Operand& operand, ShortRow row);
  // Counts rows found short but not kept where they were found (only ever
  // rows after kShown others of the same stretch).
  void countMore(std::size_t rows) { count_ += rows; }
  // Takes over what another gathering found.
  void absorb(ShortRows&& other);

  bool empty() const { return count_ == 0; }
  std::size_t count() const { return count_; }

  // The errors that list them, each at its line; `file` names the input.
  // Requires !empty().
  ErrorList list(const LineOrigins& file) const;
  // Throws them, as Problems without warnings. Requires !empty().
  [[noreturn]] void raise(const LineOrigins& file) const;

 private:
  struct Found {
    const Operand* operand;
    ShortRow row;
  };
  std::vector<Found> kept_;  // in line order
  std::size_t count_ = 0;
};

}  // namespace natjoin

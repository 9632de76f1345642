#include "cli/budget_warning.hpp"

#include <algorithm>

#include "errors/diagnostics.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// A size in the largest of bytes, KiB and MiB that it reaches, rounded up
// to it; or, exact, in the largest that it is a whole number of.
std::string sizeText(std::uint64_t bytes, bool exact = false) {
  const auto fits = [&](unsigned shift) {
    return exact ? bytes % (1U << shift) == 0 : bytes >= (1U << shift);
  };
  if (fits(20)) return grouped((bytes + (1 << 20) - 1) >> 20) + " MiB";
  if (fits(10)) return grouped((bytes + (1 << 10) - 1) >> 10) + " KiB";
  return grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace

std::string budgetWarning(const std::string& given, std::uint64_t budget, unsigned threads) {
  using namespace memory_plan;
  if (budget >= kReserve) return {};
  // The buffers are taken whatever the budget; tables then take what the
  // budget leaves them, and a spilled table's chunks at least their least
  // share on each thread.
  const std::uint64_t tables = std::max(heldRoom(budget), kLeastShare * threads);
  return "natjoin: warning: a memory budget of " + sizeText(budget, true) +
         (given.empty() ? std::string() : " (-S " + given + ")") + " is below the " + sizeText(kReserve) +
         " that every run keeps for its buffers\n  natjoin may use up to about " +
         sizeText(kReserve + tables) + ": those " + sizeText(kReserve) + ", and " + sizeText(tables) +
         " for tables; it joins from disk every table that does not fit\n";
}

}  // namespace natjoin

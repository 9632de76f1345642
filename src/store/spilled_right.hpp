#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "checks/operand.hpp"
#include "errors/line_origins.hpp"
#include "format/byte_source.hpp"
#include "spill/spill_store.hpp"

namespace natjoin {

class RowWatch;
class ShortRows;

// The hash of a row's values at its key columns: the same for a left row
// and a right row of equal keys.
std::uint64_t keyHashOf(std::span<const std::string_view> row, std::span<const std::uint32_t> keyColumns);

// The partition of a row whose key hash is `hash`, of `partitions`.
inline std::size_t partitionOf(std::uint64_t hash, std::size_t partitions) {
  // The index's slots are placed by the high bits; the low ones pick the part.
  return partitions <= 1 ? 0 : static_cast<std::size_t>(hash % partitions);
}

// A right operand too large to hold, parted by the hash of its key columns
// into spill files, each in the operand's row order. It is read once,
// straight from the input, a chunk at a time, and parted on `threads`
// threads; its rows are checked as rowsOf() checks a held one: a short row
// goes to `shortRows`, every row is shown to `watch` when there is one,
// and a row past rowLimit throws.
class SpilledRight {
 public:
  struct Part {
    std::unique_ptr<SpillFile> file;
    std::uint64_t bytes = 0;  // of its records
    std::uint64_t rows = 0;
    std::size_t longestRow = 0;  // bytes in its longest payload
  };

  SpilledRight(const LineOrigins& file, const Operand& operand, const ByteSource& input,
               std::span<const std::uint32_t> keyColumns, std::size_t partitions, SpillStore& store,
               std::uint64_t rowLimit, RowWatch* watch, ShortRows& shortRows, std::size_t chunkSize,
               unsigned threads = 1);

  const Operand& operand() const { return operand_; }
  std::vector<Part>& parts() { return parts_; }
  const std::vector<Part>& parts() const { return parts_; }
  std::uint64_t rows() const { return rows_; }
  // The most rows of it that share one key, at most: how many one left row
  // can match.
  std::uint64_t largestGroupBound() const { return largestGroup_; }

 private:
  const Operand& operand_;
  std::vector<Part> parts_;
  std::uint64_t rows_ = 0;
  std::uint64_t largestGroup_ = 0;
};

}  // namespace natjoin

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "join/attributes.hpp"
#include "spill/spill_store.hpp"

namespace natjoin {

// A partition's right rows on disk: records without a position (see
// spill_records.hpp), in the right operand's row order.
struct RightSide {
  const SpillFile* file = nullptr;
  std::uint64_t bytes = 0;  // of its records
  std::uint64_t rows = 0;
  std::size_t longestRow = 0;  // bytes in its longest payload
};

// A partition's left rows on disk: blocks of keyed records, in the order of
// their positions.
struct LeftSide {
  const SpillFile* file = nullptr;
  std::uint64_t bytes = 0;
};

// A partition parted again: sub-partition i's rows are right[i] and
// left[i], in the order they had, and a left row's matches are all in its
// own sub-partition's right rows.
struct SubParts {
  std::vector<std::unique_ptr<SpillFile>> files;  // the sides' files, which they read
  std::vector<RightSide> right;
  std::vector<LeftSide> left;
};

// Parts a partition's right and left rows again into `parts`, each row by
// its key hash mixed for `level` (the partition's depth: 1 for the parts
// of a spilled step's partition), so that rows that shared the bits of an
// earlier level spread. Reads and writes each row once. None when every
// right row has the one key hash: no level parts them, and they are joined
// in chunks instead.
std::optional<SubParts> partAgain(const RightSide& right, const LeftSide& left, const Pairing& pairing,
                                  std::size_t parts, unsigned level, SpillStore& store);

// The sub-partition of a row whose key hash is `hash`, at `level`, of
// `parts`.
std::size_t subPartitionOf(std::uint64_t hash, unsigned level, std::size_t parts);

}  // namespace natjoin

#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "errors/error.hpp"
#include "spill/spill_store.hpp"

namespace natjoin {

// The records of spill files. A row's payload is its values as they stand
// in a line, commas between, and one comma after the last: split by the
// text form's rules, its first `width` pieces are then exactly its values,
// the last one too when it is empty. A left row and a result row carry
// their position in the stream they belong to, which the merge orders by;
// a left row carries its key hash too, so that it is split again only
// where it may match.

// Puts n into raw as `bytes` bytes (8, or 4 for a row's length), as the
// machine holds a number of that size. A row of 4 GiB or more is an error,
// not a length cut short.
inline void numberBytes(std::uint64_t n, std::size_t bytes, char (&raw)[8]) {
  if (bytes == 4) {
    if (n > UINT32_MAX) {
      throw Error("a row of " + std::to_string(n) + " bytes is too long to join from disk (at most 4 GiB)");
    }
    const auto narrow = static_cast<std::uint32_t>(n);
    std::memcpy(raw, &narrow, 4);
  } else {
    std::memcpy(raw, &n, sizeof raw);
  }
}

// Appends n as numberBytes() makes it.
inline void appendNumber(std::string& out, std::uint64_t n, std::size_t bytes) {
  char raw[8];
  numberBytes(n, bytes, raw);
  out.append(raw, bytes);
}

// Sets the `bytes` bytes of `out` at `at` to n, as appendNumber writes it;
// requires at + bytes <= out.size().
inline void setNumberAt(std::string& out, std::size_t at, std::uint64_t n, std::size_t bytes) {
  char raw[8];
  numberBytes(n, bytes, raw);
  assert(at + bytes <= out.size());
  // In place, bytes already there: a copy, not a replace of a string's
  // part (which checks for overlap and size each time, once a record).
  std::memcpy(out.data() + at, raw, bytes);
}

// The number that appendNumber wrote in `bytes` (8 or 4 of them), read as
// a whole: a copy of a length not known where it is compiled is a call,
// and 4 bytes stored into a number of 8 and read back stall.
inline std::uint64_t numberAt(std::string_view bytes) {
  if (bytes.size() == 4) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data(), 4);
    return n;
  }
  std::uint64_t n = 0;
  std::memcpy(&n, bytes.data(), 8);
  return n;
}

// A row without a position (a right operand's partitions): length, payload.
inline void appendRecord(std::string& out, std::string_view payload) {
  appendNumber(out, payload.size(), 4);
  out += payload;
}

// A row at a position (a left side's partitions, a partition's runs).
inline void appendRecord(std::string& out, std::uint64_t position, std::string_view payload) {
  appendNumber(out, position, 8);
  appendRecord(out, payload);
}

// A run's result rows are rows at a position, and may share their left
// row's text: where a left row has several rows in a run, the first may be
// a group head, which says how many bytes of its payload (its left text)
// begin each row of its group, and the rows after it in the run hold only
// what follows those bytes. The kind of a record rides in its position's
// top bits: a position counts the rows of one stage, far fewer than 2^62.
inline constexpr std::uint64_t kGroupHead = std::uint64_t{1} << 63;
inline constexpr std::uint64_t kInGroup = std::uint64_t{1} << 62;
inline constexpr std::uint64_t kPositionBits = kInGroup - 1;

// A row at a position with the hash of its key values (keyHashOf): a
// left side's partitions. A partition is blocks of these, each the rows of
// one stretch of the stream that fall in the partition, and each headed by
// the position its rows' positions count from and the bytes of its rows:
// the rows of a stretch are numbered where they are made, before the
// stretches before it are counted.
inline void appendKeyedRecord(std::string& out, std::uint64_t position, std::uint64_t hash,
                              std::string_view payload) {
  appendNumber(out, position, 8);
  appendNumber(out, hash, 8);
  appendRecord(out, payload);
}
inline constexpr std::size_t kBlockHeader = 16;
inline void appendBlockHeader(std::string& out, std::uint64_t base, std::uint64_t bytes) {
  appendNumber(out, base, 8);
  appendNumber(out, bytes, 8);
}

struct KeyedRow {
  std::uint64_t position = 0;  // counted from the start of the stream
  std::uint64_t hash = 0;
  std::string_view payload;  // valid until the reader moves on
};

inline std::optional<std::string_view> nextRecord(SpillReader& in) {
  const std::string_view length = in.take(4);
  if (length.empty()) return std::nullopt;
  return in.take(static_cast<std::size_t>(numberAt(length)));
}

// Reads the blocks of keyed records of a left side's partition (see
// appendKeyedRecord), row by row.
class KeyedRows {
 public:
  explicit KeyedRows(SpillReader in) : in_(std::move(in)) {}

  std::optional<KeyedRow> next() {
    while (left_ == 0) {
      const std::string_view header = in_.take(kBlockHeader);
      if (header.empty()) return std::nullopt;
      base_ = numberAt(header.substr(0, 8));
      left_ = numberAt(header.substr(8, 8));
    }
    // What a take gives is gone at the next: the head is read first.
    const std::string_view head = in_.take(20);
    if (head.empty()) return std::nullopt;
    KeyedRow row{base_ + numberAt(head.substr(0, 8)), numberAt(head.substr(8, 8)), {}};
    row.payload = in_.take(static_cast<std::size_t>(numberAt(head.substr(16, 4))));
    left_ -= 20 + row.payload.size();
    return row;
  }

 private:
  SpillReader in_;
  std::uint64_t base_ = 0;  // where the block's positions count from
  std::uint64_t left_ = 0;  // bytes of the block's rows not yet read
};

}  // namespace natjoin

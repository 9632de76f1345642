#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "io/spill_store.hpp"

namespace natjoin {

// The records of spill files. A row's payload is its values as they stand
// in a line, commas between, and one comma after the last: split by the
// text form's rules, its first `width` pieces are then exactly its values,
// the last one too when it is empty. A left row and a result row carry
// their position in the stream they belong to, which the merge orders by.

inline void appendNumber(std::string& out, std::uint64_t n, std::size_t bytes) {
  char raw[8];
  std::memcpy(raw, &n, sizeof raw);
  out.append(raw, bytes);
}

// Sets the `bytes` bytes of `out` at `at` to n, as appendNumber writes it.
inline void setNumberAt(std::string& out, std::size_t at, std::uint64_t n, std::size_t bytes) {
  char raw[8];
  std::memcpy(raw, &n, sizeof raw);
  out.replace(at, bytes, raw, bytes);
}

inline std::uint64_t numberAt(std::string_view bytes) {
  std::uint64_t n = 0;
  std::memcpy(&n, bytes.data(), bytes.size());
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

struct PlacedRow {
  std::uint64_t position = 0;
  std::string_view payload;  // valid until the reader moves on
};

inline std::optional<std::string_view> nextRecord(SpillReader& in) {
  const std::string_view length = in.take(4);
  if (length.empty()) return std::nullopt;
  return in.take(static_cast<std::size_t>(numberAt(length)));
}

inline std::optional<PlacedRow> nextPlacedRow(SpillReader& in) {
  const std::string_view position = in.take(8);
  if (position.empty()) return std::nullopt;
  const std::uint64_t at = numberAt(position);
  const auto payload = nextRecord(in);
  if (!payload) return std::nullopt;
  return PlacedRow{at, *payload};
}

}  // namespace natjoin

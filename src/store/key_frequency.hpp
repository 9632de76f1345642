#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace natjoin {

// An upper bound on how many rows share one key, over a stream of key
// hashes, in memory of a fixed size: a heavy-hitters summary (Misra and
// Gries). It keeps a count for at most kCounters hashes; a hash that finds
// no room instead takes one from every count, which also lowers every
// count it lacks. After `drops` such rounds, no key can have more rows than
// its count (0 when it has none) plus `drops`. Hashes that collide only
// add up, so the bound holds for keys too.
//
// The counts are an open-addressing table at a load of 1/2 at most (2
// MiB), so that a row costs a probe or two in it.
class KeyFrequencyBound {
 public:
  static constexpr std::size_t kCounters = std::size_t{1} << 16;

  KeyFrequencyBound() : slots_(2 * kCounters) {}

  void add(std::uint64_t hash) {
    Slot& slot = find(slots_, hash);
    if (slot.count != 0) {
      largest_ = std::max(largest_, ++slot.count);
      return;
    }
    if (used_ < kCounters) {
      slot = Slot{hash, 1};
      ++used_;
      largest_ = std::max<std::uint64_t>(largest_, 1);
      return;
    }
    // Every count loses one; those that reach none free their slot.
    ++drops_;
    std::vector<Slot> kept(slots_.size());
    used_ = 0;
    for (const Slot& s : slots_) {
      if (s.count > 1) {
        find(kept, s.hash) = Slot{s.hash, s.count - 1};
        ++used_;
      }
    }
    slots_.swap(kept);
  }

  // The most rows that one key can have.
  std::uint64_t bound() const { return largest_ + drops_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t count = 0;  // 0: empty
  };

  // The slot that holds hash, or the empty one where it would go. The hash
  // is mixed again, so that hashes alike in some bits do not crowd.
  static Slot& find(std::vector<Slot>& slots, std::uint64_t hash) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ULL) >> 32) & mask;;
         i = (i + 1) & mask) {
      if (slots[i].count == 0 || slots[i].hash == hash) return slots[i];
    }
  }

  std::vector<Slot> slots_;  // a power of two of them
  std::size_t used_ = 0;
  std::uint64_t largest_ = 0;  // the largest count ever held
  std::uint64_t drops_ = 0;
};

}  // namespace natjoin

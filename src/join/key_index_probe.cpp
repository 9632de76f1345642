#include "join/key_index.hpp"

// The probing side of the index: finding each probe's first match.

#include <cstddef>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "join/key_hash.hpp"
#include "join/same_bytes.hpp"

namespace natjoin {

std::uint64_t KeyIndex::hashProbe(std::span<const std::string_view> probe,
                                  std::span<const std::uint32_t> columns) const {
  KeyHash k;
  for (const std::uint32_t c : columns) k.add(probe[c]);
  return k.value();
}

std::size_t KeyIndex::candidate(const Part& part, std::uint32_t tag) const {
  std::size_t s = home(part, tag);
#ifdef __SSE2__
  // Four slots in two compares: most keys lie within four slots of their
  // home, and a search a slot at a time, of a length that varies from key
  // to key, mispredicts a branch for most probes.
  static_assert(sizeof(Slot) == 8 && offsetof(Slot, head) == 0 && offsetof(Slot, tag) == 4);
  if (s + 4 <= part.slots.size()) {
    // Lanes alternate head, tag: an empty head or the tag sets a lane.
    const __m128i sought = _mm_set_epi32(static_cast<int>(tag), static_cast<int>(kNone),
                                         static_cast<int>(tag), static_cast<int>(kNone));
    auto lanes = [&](std::size_t at) {
      const __m128i two = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&part.slots[at]));
      return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(two, sought))));
    };
    const unsigned found = lanes(s) | lanes(s + 2) << 4;
    if (found != 0) return s + static_cast<std::size_t>(std::countr_zero(found)) / 2;
    s = s + 4 == part.slots.size() ? 0 : s + 4;
  }
#endif
  while (part.slots[s].head != kNone && part.slots[s].tag != tag) s = after(part, s);
  return s;
}

std::uint32_t KeyIndex::lookup(std::span<const std::string_view> probe,
                               std::span<const std::uint32_t> probeColumns, std::uint32_t tag,
                               std::size_t from) const {
  const Part& part = partOf(tag);
  for (std::size_t s = from;; s = after(part, s)) {
    const Slot& slot = part.slots[s];
    if (slot.head == kNone) return kNone;
    if (slot.tag != tag) continue;
    bool equal = true;
    for (std::size_t i = 0; i < probeColumns.size() && equal; ++i) {
      equal = sameBytes(probe[probeColumns[i]], rows_.cell(slot.head, keyColumns_[i]));
    }
    if (equal) return slot.head;
  }
}

MatchRange KeyIndex::matches(std::span<const std::string_view> probe,
                             std::span<const std::uint32_t> probeColumns) const {
  const std::uint32_t tag = tagOf(hashProbe(probe, probeColumns));
  const Part& part = partOf(tag);
  return {this, lookup(probe, probeColumns, tag, home(part, tag))};
}

void KeyIndex::firstMatches(std::span<const std::string_view> probes, std::size_t width,
                            std::span<const std::uint32_t> probeColumns,
                            std::span<std::uint32_t> first) const {
  std::uint32_t tags[kProbeBatch];
  std::size_t from[kProbeBatch];
  std::uint32_t heads[kProbeBatch];  // the row in each candidate slot
  for (std::size_t done = 0; done < first.size(); done += kProbeBatch) {
    const std::size_t n = std::min(kProbeBatch, first.size() - done);
    auto probe = [&](std::size_t i) { return probes.subspan((done + i) * width, width); };
    for (std::size_t i = 0; i < n; ++i) {
      tags[i] = tagOf(hashProbe(probe(i), probeColumns));
      __builtin_prefetch(&homeSlot(tags[i]));
    }
    // With the slots in cache: each probe's candidate slot, the row there
    // (its key cell and chain link), then the key's bytes. At a load near
    // 3/4 most keys lie past their home, so the home's row would mostly be
    // the wrong one to fetch; the candidate is almost always the key's
    // own. (A candidate past the home's cache line costs a wait here.)
    for (std::size_t i = 0; i < n; ++i) {
      const Part& part = partOf(tags[i]);
      from[i] = candidate(part, tags[i]);
      heads[i] = part.slots[from[i]].head;
    }
    if (!keyColumns_.empty()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (heads[i] == kNone) continue;
        rows_.prefetch(heads[i], keyColumns_.front());
        if (!next_.empty()) __builtin_prefetch(&next_[heads[i]]);
      }
      for (std::size_t i = 0; i < n; ++i) {
        if (heads[i] != kNone) rows_.prefetchValue(heads[i], keyColumns_.front());
      }
    }
    for (std::size_t i = 0; i < n; ++i) first[done + i] = lookup(probe(i), probeColumns, tags[i], from[i]);
  }
}

}  // namespace natjoin

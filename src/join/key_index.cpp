#include "join/key_index.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "exec/parallel_for.hpp"
#include "join/key_hash.hpp"
#include "join/same_bytes.hpp"

namespace natjoin {

namespace {

// Rows sampled to guess how many distinct keys an index will hold.
constexpr std::size_t kSample = 4096;
// The fewest slots an index has.
constexpr std::size_t kFewestSlots = 16;
// Rows hashed on several threads come in sections of this many, and an index
// of fewer is hashed on one.
constexpr std::size_t kParallelRows = std::size_t{1} << 16;

// Slots for this many keys at the highest load.
std::size_t slotsFor(std::size_t keys) { return keys + (keys + 2) / 3; }

}  // namespace

std::size_t KeyIndex::initialSlots(bool* keysRepeat) const {
  // Sized by a guess at the distinct keys from rows drawn over the table,
  // then grown as keys come: sized by the row count, a table of few
  // distinct keys would get a slot array many times its size.
  const std::size_t n = rows_.rows();
  if (n <= kSample) return std::max(kFewestSlots, slotsFor(n));
  // Rows drawn at random (the same ones every run), each once: rows evenly
  // spaced would never meet a key twice in a table sorted by its key, and
  // size its index for every row a key of its own.
  std::vector<std::size_t> drawn(kSample);
  std::uint64_t x = 0x9E3779B97F4A7C15ULL;
  for (std::size_t& r : drawn) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    r = static_cast<std::size_t>(x % n);
  }
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  const std::size_t s = drawn.size();
  std::vector<std::uint64_t> sample;
  sample.reserve(s);
  for (const std::size_t r : drawn) sample.push_back(hashRow(r));
  std::sort(sample.begin(), sample.end());
  const auto distinct = static_cast<std::size_t>(std::unique(sample.begin(), sample.end()) - sample.begin());
  *keysRepeat = distinct < s;
  // Mostly repeated keys: the sample has seen most of them; start small.
  if (distinct < s / 2) return std::max(kFewestSlots, 4 * distinct);
  // Mostly distinct in the sample, which may still be a key repeated a few
  // times each over many rows. s rows drawn from D equally likely keys
  // repeat one about s^2 / 2D times, so the repeats tell D; with none, every
  // row may be a key of its own. A guess too low only costs growing.
  const std::size_t repeats = s - distinct;
  if (repeats == 0) return slotsFor(n);
  const std::size_t guess = std::clamp(s * s / (2 * repeats), distinct, n);
  return slotsFor(guess);
}

KeyIndex::KeyIndex(const RowMatrix& rows, std::vector<std::uint32_t> keyColumns,
                   std::vector<ColumnPair> sameColumns, unsigned threads)
    : rows_(rows), keyColumns_(std::move(keyColumns)) {
  auto selfConsistent = [&](std::size_t r) {
    for (const auto& [a, b] : sameColumns) {
      if (rows.cell(r, a) != rows.cell(r, b)) return false;
    }
    return true;
  };
  const std::size_t n = rows.rows();
  // On several threads, two parts for each, so that a thread done with a
  // smaller part takes another instead of waiting; at most 256 parts.
  const bool parallel = threads > 1 && n >= kParallelRows;
  if (parallel) partBits_ = static_cast<unsigned>(std::bit_width(2 * std::min(threads, 128U) - 1));
  parts_.resize(std::size_t{1} << partBits_);
  // Keys fall into parts a little unevenly: a part has a 1/32 margin over
  // its share, so that a guess right for the whole is right for each part.
  bool keysRepeat = false;
  const std::size_t share = initialSlots(&keysRepeat) >> partBits_;
  const std::size_t slotsEach = std::max(kFewestSlots, partBits_ == 0 ? share : share + share / 32);
  // Each part's slots are made by the thread that fills them.

  // Hashing the keys is most of the work of a large index, and each row's
  // is its own: on several threads, every row's part is found up front
  // (a byte a row, for as long as the index is built). Where keys repeat,
  // the links between rows (4 bytes a row) will be made anyway: they are
  // made now, and hold each row's tag until the row is put in its part,
  // so that no key is hashed twice. Elsewhere the thread that fills a part
  // hashes its rows again, rather than hold 4 bytes a row that no link
  // needs.
  std::vector<std::uint8_t, LargeAllocator<std::uint8_t>> partOfRow;
  const bool tagsInLinks = parallel && keysRepeat;
  if (parallel) {
    partOfRow.resize(n);
    if (tagsInLinks) std::call_once(linksMade_, [&] { next_.resize(n); });
    const std::size_t sections = (n + kParallelRows - 1) / kParallelRows;
    parallelFor(sections, threads, [&](std::size_t p) {
      const std::size_t end = std::min(n, (p + 1) * kParallelRows);
      for (std::size_t r = p * kParallelRows; r < end; ++r) {
        const std::uint32_t tag = tagOf(hashRow(r));
        partOfRow[r] = static_cast<std::uint8_t>(&partOf(tag) - parts_.data());
        if (tagsInLinks) next_[r] = tag;
      }
    });
  }

  // Rows go into a part from last to first, each becoming its group's new
  // head, so every chain ends up in ascending row order. A part is written
  // by one thread only, and so is each row's link: its key's part's.
  auto fill = [&](std::size_t p) {
    Part& part = parts_[p];
    part.slots.resize(slotsEach);
    std::uint32_t batchRows[kProbeBatch];
    std::uint32_t batchTags[kProbeBatch];
    std::size_t k = 0;
    for (std::size_t r = n; r-- > 0;) {
      if (parallel && partOfRow[r] != p) continue;
      std::uint32_t tag;
      if (tagsInLinks) {
        // The row's own part alone reads and sets its link.
        tag = next_[r];
        next_[r] = kNone;
      } else {
        tag = tagOf(hashRow(r));
      }
      if (!sameColumns.empty() && !selfConsistent(r)) continue;
      batchRows[k] = static_cast<std::uint32_t>(r);
      batchTags[k] = tag;
      if (++k == kProbeBatch) {
        insert(part, batchRows, batchTags, tagsInLinks);
        k = 0;
      }
    }
    insert(part, std::span(batchRows, k), std::span(batchTags, k), tagsInLinks);
  };
  // Once every part is filled, for the links may be made by any of them.
  auto measure = [&](std::size_t p) {
    Part& part = parts_[p];
    for (const Slot& slot : part.slots) {
      std::size_t size = 0;
      for (std::uint32_t r = slot.head; r != kNone; r = next(r)) ++size;
      part.largestGroup = std::max(part.largestGroup, size);
    }
  };
  if (parallel) {
    parallelFor(parts_.size(), threads, fill);
    parallelFor(parts_.size(), threads, measure);
  } else {
    fill(0);
    measure(0);
  }
  for (const Part& part : parts_) largestGroup_ = std::max(largestGroup_, part.largestGroup);
}

void KeyIndex::insert(Part& part, std::span<const std::uint32_t> rows, std::span<const std::uint32_t> tags,
                      bool fetchKeys) {
  for (const std::uint32_t tag : tags) __builtin_prefetch(&part.slots[home(part, tag)]);
  // A row whose key its part holds already is compared with the group's
  // head (the row inserted last, still in cache): its own key bytes, read
  // when the rows were hashed, are long out of cache by now. Its cell, then
  // its bytes, are fetched for the whole batch before the first compare.
  if (fetchKeys && !keyColumns_.empty()) {
    for (const std::uint32_t r : rows) rows_.prefetch(r, keyColumns_.front());
    for (const std::uint32_t r : rows) rows_.prefetchValue(r, keyColumns_.front());
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (4 * (part.used + 1) > 3 * part.slots.size()) grow(part);
    const std::uint32_t r = rows[i];
    const std::uint32_t tag = tags[i];
    for (std::size_t s = home(part, tag);; s = after(part, s)) {
      Slot& slot = part.slots[s];
      if (slot.head == kNone) {
        slot = Slot{r, tag};
        ++part.used;
        break;
      }
      if (slot.tag == tag && sameKey(r, slot.head)) {
        link(r, slot.head);
        slot.head = r;
        break;
      }
    }
  }
}

void KeyIndex::grow(Part& part) {
  // By half again, not double, so that memory per key stays within 1.5x
  // of its least; a slot's home comes from its tag, so no key is reread.
  std::vector<Slot, LargeAllocator<Slot>> old(part.slots.size() + part.slots.size() / 2);
  old.swap(part.slots);
  for (const Slot& slot : old) {
    if (slot.head == kNone) continue;
    std::size_t s = home(part, slot.tag);
    while (part.slots[s].head != kNone) s = after(part, s);
    part.slots[s] = slot;
  }
}

void KeyIndex::link(std::uint32_t r, std::uint32_t head) {
  // Parts filled at once link rows of their own, each row once; the links
  // are made, all unset, by the first part that needs one.
  std::call_once(linksMade_, [&] { next_.assign(rows_.rows(), kNone); });
  next_[r] = head;
}

std::vector<std::uint32_t> KeyIndex::groupSizes() const {
  // Chains run in ascending row order, so a row's successor is sized first.
  std::vector<std::uint32_t> sizes(rows_.rows(), 1);
  for (std::size_t r = next_.size(); r-- > 0;) sizes[r] += next_[r] == kNone ? 0 : sizes[next_[r]];
  return sizes;
}

std::uint64_t KeyIndex::hashRow(std::size_t r) const {
  KeyHash k;
  for (const std::uint32_t c : keyColumns_) k.add(rows_.cell(r, c));
  return k.value();
}

bool KeyIndex::sameKey(std::size_t a, std::size_t b) const {
  for (const std::uint32_t c : keyColumns_) {
    if (!sameBytes(rows_.cell(a, c), rows_.cell(b, c))) return false;
  }
  return true;
}

}  // namespace natjoin

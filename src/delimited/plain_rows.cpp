#include "delimited/plain_rows.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "exec/parallel_for.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

// Files smaller than this are scanned on one thread.
constexpr std::uint64_t kLeastStretch = std::uint64_t{4} << 20;

// The bits set in x. Without the processor's own count (not in every
// x86-64), std::popcount is a library call: one for every line here.
inline std::size_t bitCount(std::uint64_t x) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
#else
  return static_cast<std::size_t>(std::popcount(x));
#endif
}

enum ByteClass : unsigned char { kValue, kComma, kNewline, kReturn, kBlank, kNotPlain };

constexpr std::array<ByteClass, 256> kClasses = [] {
  std::array<ByteClass, 256> classes{};
  classes[static_cast<unsigned char>(',')] = kComma;
  classes[static_cast<unsigned char>('\n')] = kNewline;
  classes[static_cast<unsigned char>('\r')] = kReturn;
  classes[static_cast<unsigned char>(' ')] = kBlank;
  classes[static_cast<unsigned char>('\t')] = kBlank;
  for (const char c : {'"', '\\', '('}) classes[static_cast<unsigned char>(c)] = kNotPlain;
  return classes;
}();

// The state of the scan between two buffers. read() works on copies in
// locals: stores to members could alias the bytes it reads, and kept the
// compiler from holding them in registers.
class Scan {
 public:
  // Scans the lines from `begin` on, of rows that begin at `rowsBegin`.
  Scan(std::size_t width, std::uint64_t rowsBegin, std::uint64_t begin)
      : width_(width), rowsBegin_(rowsBegin), contentEnd_(begin) {
    state_.lineStart = begin;
    state_.nextMark = begin + kRowMarkEvery;
  }

  // Reads bytes at `at` in the file; false once they are not plain.
  bool read(std::span<const char> bytes, std::uint64_t at) {
    State s = state_;
    // A CR that ended the last buffer must be followed by a line end.
    if (s.returned && !bytes.empty() && bytes[0] != '\n') return false;
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time, found where each kind of byte stands as a
    // bit mask; then a block is checked with a few operations on its
    // masks, and a loop over its line ends alone.
    for (; i + 64 <= bytes.size(); i += 64) {
      if (!block(s, bytes.data() + i, at + i)) return false;
    }
    if (s.returned && i < bytes.size() && bytes[i] != '\n') return false;
#endif
    for (; i < bytes.size(); ++i) {
      if (kClasses[static_cast<unsigned char>(bytes[i])] == kValue) [[likely]] {
        values(s, 1);
      } else if (!other(s, bytes, i, at)) {
        return false;
      }
    }
    state_ = s;
    return true;
  }

  // What a stretch of whole lines, ending at `at`, holds; nothing when its
  // last line is not plain.
  struct Stretch {
    PlainRows rows;
    std::size_t emptyLines = 0;  // all at its end
  };
  std::optional<Stretch> end(std::uint64_t at) {
    State s = state_;
    if (s.returned) return std::nullopt;
    const bool unended = s.lineHasBytes;
    if (unended && !lineEnds(s, at)) return std::nullopt;
    return Stretch{PlainRows{contentEnd_, s.lines, !unended, s.longest, std::move(marks_)}, s.emptyLines};
  }

 private:
  struct State {
    std::size_t lines = 0;
    std::size_t emptyLines = 0;
    bool lineHasBytes = false;  // the line so far holds a byte other than a CR
    std::size_t commas = 0;
    bool fieldHasBytes = false;
    bool fieldBlank = true;
    bool returned = false;        // the last byte was a CR
    std::uint64_t lineStart = 0;  // where the line so far begins
    std::size_t longest = 0;      // of the rows so far, line end included
    std::uint64_t nextMark = 0;   // the next row to start at or past it is marked
  };

  // `n` bytes of values.
  static void values(State& s, std::size_t n) {
    if (n == 0) return;
    s.lineHasBytes = true;
    s.fieldHasBytes = true;
    s.fieldBlank = false;
  }

  // The byte at `i`, which is not a value's: false where it is not plain.
  bool other(State& s, std::span<const char> bytes, std::size_t i, std::uint64_t at) {
    switch (kClasses[static_cast<unsigned char>(bytes[i])]) {
      case kBlank:
        s.lineHasBytes = true;
        s.fieldHasBytes = true;
        return true;
      case kComma:
        if (!fieldEnds(s)) return false;
        s.lineHasBytes = true;
        ++s.commas;
        return true;
      case kReturn:
        // Only before a line end, which may begin the next buffer.
        if (i + 1 < bytes.size() && bytes[i + 1] != '\n') return false;
        s.returned = true;
        return true;
      case kNewline:
        return lineEnds(s, at + i + 1);
      case kValue:
        values(s, 1);
        return true;
      case kNotPlain:
        return false;
    }
    return false;
  }

#ifdef __SSE2__
  // The bytes of a 64-byte block, a bit each, by kind; and whether any is
  // one that is never plain. CRs and blanks are rare in most files: their
  // masks are made only for a block that holds one.
  struct Masks {
    std::uint64_t commas = 0, newlines = 0, returns = 0, blanks = 0;
    bool notPlain = false;
  };
  static Masks masksOf(const char* p) {
    Masks m;
    __m128i v[4];
    __m128i notPlain = _mm_setzero_si128();
    __m128i rare = _mm_setzero_si128();
    const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto bits = [](__m128i eq, unsigned k) {
      return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
    };
    const auto blanks = [&](__m128i bytes) { return _mm_or_si128(is(bytes, ' '), is(bytes, '\t')); };
    for (unsigned k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m.commas |= bits(is(v[k], ','), k);
      m.newlines |= bits(is(v[k], '\n'), k);
      notPlain =
          _mm_or_si128(notPlain, _mm_or_si128(_mm_or_si128(is(v[k], '"'), is(v[k], '\\')), is(v[k], '(')));
      rare = _mm_or_si128(rare, _mm_or_si128(is(v[k], '\r'), blanks(v[k])));
    }
    m.notPlain = _mm_movemask_epi8(notPlain) != 0;
    if (_mm_movemask_epi8(rare) != 0) {
      for (unsigned k = 0; k < 4; ++k) {
        m.returns |= bits(is(v[k], '\r'), k);
        m.blanks |= bits(blanks(v[k]), k);
      }
    }
    return m;
  }

  // The 64 bytes at `p`, at `at` in the file, as read() reads them one by
  // one: the same checks and the same state after them.
  bool block(State& s, const char* p, std::uint64_t at) {
    const Masks m = masksOf(p);
    if (m.notPlain) return false;
    // A CR that ended the last block.
    if (s.returned && (m.newlines & 1) == 0) return false;
    // A CR only before a line end (one ending the block: see read()).
    if ((m.returns & ~(m.newlines >> 1) & ~(std::uint64_t{1} << 63)) != 0) return false;
    const std::uint64_t ends = m.commas | m.newlines;  // of fields; a CR is in none
    // Where fields and lines begin; at bit 0 as the state says.
    const std::uint64_t fieldStarts = (ends << 1) | (s.fieldHasBytes ? 0 : 1);
    const std::uint64_t lineStarts = (m.newlines << 1) | (s.lineHasBytes ? 0 : 1);
    // An empty value: a comma where a value begins, or a line end where a
    // value after a comma begins (where a line begins, it is an empty line).
    if ((fieldStarts & m.commas) != 0) return false;
    if ((fieldStarts & ~lineStarts & (m.newlines | m.returns)) != 0) return false;
    // A value of blanks alone: a run of blanks from where a value begins
    // (or that goes on from the last block) up to its end. Adding the
    // run's first bit to the blanks carries past the run.
    const bool blankSoFar = s.fieldHasBytes && s.fieldBlank;
    if (blankSoFar && ((ends | m.returns) & 1) != 0) return false;
    const std::uint64_t runs = (fieldStarts & m.blanks) | (blankSoFar ? m.blanks & 1 : 0);
    if ((((runs + m.blanks) & ~m.blanks) & (ends | m.returns)) != 0) return false;
    // Each line that ends here: its commas and whether it holds anything.
    std::uint64_t from = 0;  // the first bit of the line's part in the block
    for (std::uint64_t newlines = m.newlines; newlines != 0; newlines &= newlines - 1) {
      const unsigned k = static_cast<unsigned>(std::countr_zero(newlines));
      const std::uint64_t part = ((std::uint64_t{1} << k) - 1) & ~((std::uint64_t{1} << from) - 1);
      s.commas += bitCount(m.commas & part);
      s.lineHasBytes = s.lineHasBytes || (part & ~m.returns) != 0;
      s.returned = false;
      s.fieldHasBytes = false;
      s.fieldBlank = true;
      if (!s.lineHasBytes) {
        ++s.emptyLines;
        s.lineStart = at + k + 1;
      } else {
        if (s.emptyLines > 0 || s.commas + 1 != width_) return false;
        rowEnds(s, at + k + 1);
        s.lineHasBytes = false;
        s.commas = 0;
      }
      from = k + 1;
    }
    // The line that goes on into the next block, and its last value: the
    // bytes after its last comma here, else all of its bytes here.
    const std::uint64_t tail = from == 64 ? 0 : ~((std::uint64_t{1} << from) - 1);
    s.commas += bitCount(m.commas & tail);
    s.lineHasBytes = s.lineHasBytes || (tail & ~m.returns) != 0;
    std::uint64_t value = tail & ~m.returns;
    if (const std::uint64_t commas = tail & m.commas; commas != 0) {
      const int last = 63 - std::countl_zero(commas);
      value &= ~((std::uint64_t{2} << last) - 1);
      s.fieldHasBytes = false;
      s.fieldBlank = true;
    }
    s.fieldHasBytes = s.fieldHasBytes || value != 0;
    s.fieldBlank = s.fieldBlank && (value & ~m.blanks) == 0;
    s.returned = (m.returns >> 63) != 0;
    return true;
  }
#endif

  static bool fieldEnds(State& s) {
    const bool plain = s.fieldHasBytes && !s.fieldBlank;
    s.fieldHasBytes = false;
    s.fieldBlank = true;
    return plain;
  }
  // A line ends just before `next`.
  bool lineEnds(State& s, std::uint64_t next) {
    s.returned = false;
    if (!s.lineHasBytes) {
      // An empty line: no row where only empty lines follow it.
      ++s.emptyLines;
      s.lineStart = next;
      return true;
    }
    if (s.emptyLines > 0 || !fieldEnds(s) || s.commas + 1 != width_) return false;
    rowEnds(s, next);
    s.lineHasBytes = false;
    s.commas = 0;
    return true;
  }
  // A row that is plain ends just before `next`, where the next line
  // begins: marked, as a scan of the text form marks line starts, when it
  // is the first at or past a mark's place.
  void rowEnds(State& s, std::uint64_t next) {
    ++s.lines;
    contentEnd_ = next;
    s.longest = std::max(s.longest, static_cast<std::size_t>(next - s.lineStart));
    s.lineStart = next;
    if (next >= s.nextMark) [[unlikely]] {
      marks_.push_back(RowMark{next - rowsBegin_, s.lines});
      s.nextMark = next + kRowMarkEvery;
    }
  }

  std::size_t width_;
  std::uint64_t rowsBegin_;
  std::uint64_t contentEnd_;
  State state_;
  std::vector<RowMark> marks_;  // rows counted from the first line scanned
};

}  // namespace

namespace {

// The first offset after a line end at or after `at` (the end when none
// follows).
std::uint64_t lineStartFrom(const ByteSource& source, std::uint64_t at) {
  std::array<char, 4096> buffer{};
  while (at < source.size()) {
    const std::size_t got = source.readAt(at, buffer);
    if (got == 0) break;
    const void* newline = std::memchr(buffer.data(), '\n', got);
    if (newline != nullptr)
      return at + static_cast<std::size_t>(static_cast<const char*>(newline) - buffer.data()) + 1;
    at += got;
  }
  return source.size();
}

// Scans the whole lines of [begin, end).
std::optional<Scan::Stretch> scanLines(const ByteSource& source, std::uint64_t rowsBegin, std::uint64_t begin,
                                       std::uint64_t end, std::size_t width) {
  Scan scan(width, rowsBegin, begin);
  const std::unique_ptr<char[]> buffer(new char[memory_plan::kChunk]);
  for (std::uint64_t at = begin; at < end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(memory_plan::kChunk, end - at));
    const std::size_t got = source.readAt(at, std::span<char>(buffer.get(), want));
    if (got == 0) break;
    if (!scan.read(std::span<const char>(buffer.get(), got), at)) return std::nullopt;
    at += got;
  }
  return scan.end(end);
}

}  // namespace

std::optional<PlainRows> plainCsvRows(const ByteSource& source, std::uint64_t from, std::size_t width,
                                      unsigned threads) {
  // Stretches of whole lines, scanned on the threads: with no quote in
  // plain rows, every line end ends a row.
  const std::uint64_t size = source.size() - std::min(from, source.size());
  const std::uint64_t parts = std::clamp<std::uint64_t>(size / kLeastStretch, 1, std::uint64_t{threads} * 4);
  std::vector<std::uint64_t> starts{from};
  for (std::uint64_t p = 1; p < parts; ++p) {
    starts.push_back(std::max(starts.back(), lineStartFrom(source, from + size / parts * p - 1)));
  }
  starts.push_back(from + size);
  std::vector<std::optional<Scan::Stretch>> found(parts);
  parallelFor(parts, threads,
              [&](std::size_t p) { found[p] = scanLines(source, from, starts[p], starts[p + 1], width); });
  // Rows after an empty line are not plain: that line is a row of one
  // empty value.
  PlainRows rows{from, 0, true, 0, {}};
  bool emptyLine = false;
  for (const std::optional<Scan::Stretch>& stretch : found) {
    if (!stretch) return std::nullopt;
    if (stretch->rows.lines > 0) {
      if (emptyLine) return std::nullopt;
      for (const RowMark& mark : stretch->rows.marks)
        rows.marks.push_back({mark.offset, rows.lines + mark.row});
      rows.end = stretch->rows.end;
      rows.lines += stretch->rows.lines;
      rows.endsInLineEnd = stretch->rows.endsInLineEnd;
      rows.longest = std::max(rows.longest, stretch->rows.longest);
    }
    emptyLine = emptyLine || stretch->emptyLines > 0;
  }
  return rows;
}

}  // namespace natjoin

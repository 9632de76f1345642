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
  Scan(std::size_t width, std::uint64_t from) : width_(width), contentEnd_(from) {}

  // Reads bytes at `at` in the file; false once they are not plain.
  bool read(std::span<const char> bytes, std::uint64_t at) {
    State s = state_;
    // A CR that ended the last buffer must be followed by a line end.
    if (s.returned && !bytes.empty() && bytes[0] != '\n') return false;
    std::size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: the bytes of values between the others
    // (commas, line ends, blanks) are counted at once, not one by one.
    for (; i + 16 <= bytes.size(); i += 16) {
      std::uint32_t others = othersAmong(bytes.data() + i);
      std::size_t counted = i;
      while (others != 0) {
        const std::size_t j = i + static_cast<std::size_t>(std::countr_zero(others));
        others &= others - 1;
        values(s, j - counted);
        if (!other(s, bytes, j, at)) return false;
        counted = j + 1;
      }
      values(s, i + 16 - counted);
    }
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
    const bool unended = s.lineBytes > 0;
    if (unended && !lineEnds(s, at)) return std::nullopt;
    return Stretch{PlainRows{contentEnd_, s.lines, !unended}, s.emptyLines};
  }

 private:
  struct State {
    std::size_t lines = 0;
    std::size_t emptyLines = 0;
    std::size_t lineBytes = 0;  // of the line so far, without a CR
    std::size_t commas = 0;
    std::size_t fieldBytes = 0;
    bool fieldBlank = true;
    bool returned = false;  // the last byte was a CR
  };

  // `n` bytes of values.
  static void values(State& s, std::size_t n) {
    if (n == 0) return;
    s.lineBytes += n;
    s.fieldBytes += n;
    s.fieldBlank = false;
  }

  // The byte at `i`, which is not a value's: false where it is not plain.
  bool other(State& s, std::span<const char> bytes, std::size_t i, std::uint64_t at) {
    switch (kClasses[static_cast<unsigned char>(bytes[i])]) {
      case kBlank:
        ++s.lineBytes;
        ++s.fieldBytes;
        return true;
      case kComma:
        if (!fieldEnds(s)) return false;
        ++s.lineBytes;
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
  // A bit for each of the sixteen bytes at `p` that is not a value's.
  static std::uint32_t othersAmong(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8(','));
    for (const char c : {'\n', '\r', ' ', '\t', '"', '\\', '('})
      m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
  }
#endif

  static bool fieldEnds(State& s) {
    const bool plain = s.fieldBytes > 0 && !s.fieldBlank;
    s.fieldBytes = 0;
    s.fieldBlank = true;
    return plain;
  }
  // A line ends just before `next`.
  bool lineEnds(State& s, std::uint64_t next) {
    s.returned = false;
    if (s.lineBytes == 0) {
      // An empty line: no row where only empty lines follow it.
      ++s.emptyLines;
      return true;
    }
    if (s.emptyLines > 0 || !fieldEnds(s) || s.commas + 1 != width_) return false;
    ++s.lines;
    contentEnd_ = next;
    s.lineBytes = 0;
    s.commas = 0;
    return true;
  }

  std::size_t width_;
  std::uint64_t contentEnd_;
  State state_;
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
std::optional<Scan::Stretch> scanLines(const ByteSource& source, std::uint64_t begin, std::uint64_t end,
                                       std::size_t width) {
  Scan scan(width, begin);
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
              [&](std::size_t p) { found[p] = scanLines(source, starts[p], starts[p + 1], width); });
  // Rows after an empty line are not plain: that line is a row of one
  // empty value.
  PlainRows rows{from, 0, true};
  bool emptyLine = false;
  for (const std::optional<Scan::Stretch>& stretch : found) {
    if (!stretch) return std::nullopt;
    if (stretch->rows.lines > 0) {
      if (emptyLine) return std::nullopt;
      rows.end = stretch->rows.end;
      rows.lines += stretch->rows.lines;
      rows.endsInLineEnd = stretch->rows.endsInLineEnd;
    }
    emptyLine = emptyLine || stretch->emptyLines > 0;
  }
  return rows;
}

}  // namespace natjoin

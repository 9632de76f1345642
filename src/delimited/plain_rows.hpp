#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/byte_source.hpp"
#include "format/row_lines.hpp"

namespace natjoin {

// The rows of a CSV file, when the text form reads them as they stand, so
// that they need no copy: where they end (empty lines at the end of the
// file left out) and how many lines they take; and what a scan of their
// lines in the text form finds (RowLines): the longest, and marks about
// every kRowMarkEvery bytes, offsets counted from the first row.
struct PlainRows {
  std::uint64_t end = 0;
  std::size_t lines = 0;
  bool endsInLineEnd = true;  // false: the last row ends the file without one
  std::size_t longest = 0;    // bytes, its line end included
  std::vector<RowMark> marks;
};

// Whether the rows of a CSV file from offset `from` on are plain: every
// line holds `width` values between commas, none empty or of spaces and
// tabs alone; no quote, backslash or "(" stands anywhere; a CR only before
// an LF; and no empty line comes before a row. Such rows are values and
// lines of the text form byte for byte, and read as RecordReader reads
// them. One pass over the bytes, a buffer at a time; nothing where they
// are not plain. Stretches of a large file are scanned on up to `threads`
// threads.
std::optional<PlainRows> plainCsvRows(const ByteSource& source, std::uint64_t from, std::size_t width,
                                      unsigned threads = 1);

}  // namespace natjoin

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/byte_source.hpp"

namespace natjoin {

// The two forms of delimited files that are read as tables.
//  - CSV (RFC 4180): values between commas, records ended by LF or CR LF. A
//    value that begins with a quote runs to the quote that closes it and may
//    hold commas, CR and LF; a quote inside it is doubled. A quote anywhere
//    else in a value is an error, and so is anything but a comma or a line
//    end after a closing quote.
//  - TSV: values between tabs, records ended by LF or CR LF, with \t, \n,
//    \r and \\ in a value standing for a tab, LF, CR and a backslash (a
//    backslash before anything else is itself).
// In both, a UTF-8 byte order mark at the start of the file is skipped, and
// empty lines at the end of the file are no records. An empty line before
// a record is a record of one empty value. Values are bytes: nothing is
// trimmed, folded or converted.
enum class Delimited { Csv, Tsv };

// One record: its values as they read once unquoted or unescaped, the line
// of the file that it begins on, and that line's text as it stands in the
// file (for messages).
struct DelimitedRecord {
  std::size_t line = 0;
  std::vector<std::string_view> values;
  std::string_view lineText;
};

// Reads the records of one delimited file in order, a buffer at a time.
// `file` names the input in errors, which throw Error at the line where the
// fault is: an unterminated quote at the line where its value opened.
// The source must outlive the reader.
class RecordReader {
 public:
  RecordReader(std::string file, const ByteSource& source, Delimited form);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // The next record, or nothing past the last. Its values are valid until
  // the next call.
  const DelimitedRecord* next();

  // Where the next record begins: its offset in the source, and its line.
  std::uint64_t offset() const { return offset_ - end_ + begin_; }
  std::size_t line() const { return line_; }

 private:
  // Where a value's bytes are once a record is read: in the buffer, or
  // (after unquoting or unescaping changed them) in scratch_.
  struct Span {
    bool inScratch;
    std::size_t offset;
    std::size_t size;
  };
  // Reads the record that starts at begin_ into spans_; false when the
  // buffer ends before the record does and more of the input is left.
  bool parse();
  bool parseCsv();
  bool parseTsv();
  // Appends the values of one TSV line, unescaped.
  void splitTsvLine(std::size_t from, std::size_t to);
  // Reads more of the source, keeping the bytes from begin_ on; false at
  // its end.
  bool fill();
  // Whether only line ends are left in the input from begin_ on (reading
  // ahead as far as that takes).
  bool onlyLineEndsLeft();
  [[noreturn]] void fail(std::size_t at, const std::string& what) const;
  // The line that byte `at` of the buffer is on, and its text as far as
  // the buffer holds it.
  std::size_t lineAt(std::size_t at) const;
  std::string_view lineOf(std::size_t at) const;

  std::string file_;
  const ByteSource& source_;
  Delimited form_;
  bool started_ = false;  // the byte order mark is behind
  // What was read of the source: buffer_[0, end_), grown as needed.
  std::string_view bytes() const { return std::string_view(buffer_.data(), end_); }
  std::vector<char> buffer_;
  std::size_t end_ = 0;
  std::size_t begin_ = 0;     // the first byte in buffer_ not read as a record
  std::uint64_t offset_ = 0;  // of the source, at the end of buffer_
  bool sourceDone_ = false;   // buffer_ holds the end of the source
  std::size_t line_ = 1;      // the line of begin_
  std::size_t consumed_ = 0;  // bytes of the record parse() read
  std::size_t newlines_ = 0;  // and the line ends among them
  std::string scratch_;
  std::vector<Span> spans_;
  DelimitedRecord record_;
};

}  // namespace natjoin

/*
 * Joins delimited files into one input in the text form, leaving rows in place where they already
 * read as such. readTables() reads each table's header, then either notes the byte range of its
 * plain rows in the file or has writeRows() escape them into the spool. joinTables() strings those
 * ranges together with generated text for the query line, headers and separators, and maps the
 * joined lines back to file lines. Row ranges are offsets, so the spool must be complete before
 * the joined source is read.
 */
#include "delimited/text_form_input.hpp"

#include <algorithm>
#include <unordered_set>

#include "delimited/delimited_header.hpp"
#include "delimited/plain_rows.hpp"
#include "format/escaped_values.hpp"

namespace natjoin {

namespace {

constexpr std::size_t kFlushAt = std::size_t{1} << 20;

// Appends a value, copied as it stands where nothing in it needs escaping,
// as is the case for most; returns whether it was escaped.
bool appendValue(std::string& out, std::string_view value) {
  if (valueNeedsEscape(value)) {
    escapeValue(out, value);
    return true;
  }
  out.append(value);
  return false;
}

// For table t with names id and x, where escapeName() leaves them as they are, this gives "t(id
// text, x text)" and a LF.
std::string headerLineOf(std::string_view name, const std::vector<std::string>& names) {
  std::string line;
  escapeName(line, name);
  line += '(';
  for (std::size_t c = 0; c < names.size(); ++c) {
    if (c > 0) line += ", ";
    escapeName(line, names[c]);
    line += " text";
  }
  line += ")\n";
  return line;
}

// What is written to the spool: a buffer, and the bytes that went before.
class Spool {
 public:
  explicit Spool(const std::function<void(std::string_view)>& write) : write_(write) {
    // flush() is called between rows, so the buffer passes 1 MiB by part of a row; the extra
    // quarter often spares a reallocation.
    buffer_.reserve(kFlushAt + (kFlushAt >> 2));
  }
  std::string& buffer() { return buffer_; }
  // A flush moves bytes from one term to the other, so positions taken before and after it can be
  // compared.
  std::uint64_t offset() const { return flushed_ + buffer_.size(); }
  // With `always`, write_ is called even when the buffer is empty, as when no table needed the
  // spool.
  void flush(bool always) {
    if (buffer_.size() < kFlushAt && !always) return;
    write_(buffer_);
    flushed_ += buffer_.size();
    buffer_.clear();
  }

 private:
  const std::function<void(std::string_view)>& write_;
  std::string buffer_;
  std::uint64_t flushed_ = 0;
};

// Writes the rows that `reader` has left, escaped, each line standing for
// the line of the file that its record begins on.
void writeRows(RecordReader& reader, std::size_t width, TableText& table, Spool& spool) {
  table.begin = spool.offset();
  // The file's line that the stretches say the next row stands for.
  std::size_t predicted = table.rowsFileLine;
  table.stretches.push_back({0, 0, predicted});
  // What a scan of the lines written finds; none is blank, as an empty
  // value or one of blanks alone is written escaped.
  RowLines scanned;
  std::uint64_t nextMark = kRowMarkEvery;
  while (const DelimitedRecord* record = reader.next()) {
    checkRowWidth(*record, width, table.file);
    const std::uint64_t lineStart = spool.offset();
    std::string& out = spool.buffer();
    for (std::size_t v = 0; v < record->values.size(); ++v) {
      if (v > 0) out += ',';
      if (appendValue(out, record->values[v])) table.escapedValues = true;
    }
    out += '\n';
    // A record of several lines, or one after it.
    if (record->line != predicted) table.stretches.push_back({table.lines, 0, record->line});
    predicted = record->line + 1;
    ++table.lines;
    const std::uint64_t next = spool.offset() - table.begin;
    scanned.longest = std::max(scanned.longest, static_cast<std::size_t>(spool.offset() - lineStart));
    // Marks fall on row ends, and the interval restarts at each: with an interval of 100 and rows
    // ending at 60, 120, 180 and 230, they are at 120 and 230.
    if (next >= nextMark) {
      scanned.marks.push_back(RowMark{next, table.lines});
      nextMark = next + kRowMarkEvery;
    }
    spool.flush(false);
  }
  table.end = spool.offset();
  if (table.lines > 0) {
    scanned.count = table.lines;
    scanned.end = table.end - table.begin;
    table.scanned = std::move(scanned);
  }
}

}  // namespace

std::vector<TableText> readTables(std::span<const DelimitedTable> tables, Delimited form, unsigned threads,
                                  const std::function<void(std::string_view)>& write) {
  std::vector<TableText> read;
  // The views point into the names held by `tables`, which stay put during the call.
  std::unordered_set<std::string_view> seen;
  Spool spool(write);
  for (const DelimitedTable& table : tables) {
    if (!seen.insert(table.name).second) continue;
    RecordReader reader(table.file, *table.source, form);
    const DelimitedHeader header = readHeader(reader, table.file);
    TableText text;
    text.name = table.name;
    text.file = table.file;
    text.headerLine = headerLineOf(table.name, header.names);
    text.headerFileLine = header.line;
    text.rowsFileLine = reader.line();
    // The scan reads the source from the reader's offset and leaves the reader where it is, so
    // writeRows() can still start at the first row. TSV rows go to the spool in every case.
    std::optional<PlainRows> plain =
        form == Delimited::Csv ? plainCsvRows(*table.source, reader.offset(), header.names.size(), threads)
                               : std::nullopt;
    if (plain) {
      text.source = table.source;
      text.plain = true;
      text.begin = reader.offset();
      text.end = plain->end;
      text.lines = plain->lines;
      text.endsInLineEnd = plain->endsInLineEnd;
      if (plain->endsInLineEnd && plain->lines > 0) {
        text.scanned = RowLines{plain->lines, plain->longest, text.end - text.begin, std::move(plain->marks)};
      }
    } else {
      writeRows(reader, header.names.size(), text, spool);
    }
    read.push_back(std::move(text));
  }
  spool.flush(true);
  return read;
}

JoinedTables joinTables(std::string input, std::span<const std::string> query,
                        const std::vector<TableText>& tables, const ByteSource& spool) {
  std::vector<JoinedSource::Piece> pieces;
  std::vector<std::string> files;
  std::vector<LineOrigins::Stretch> stretches;
  std::string text = "(";
  for (std::size_t t = 0; t < query.size(); ++t) {
    if (t > 0) text += ',';
    escapeName(text, query[t]);
  }
  text += ")\n";
  std::size_t line = 2;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const TableText& table = tables[t];
    files.push_back(table.file);
    if (t > 0) {
      text += '\n';
      ++line;
    }
    text += table.headerLine;
    stretches.push_back({line, t, table.headerFileLine});
    ++line;
    pieces.push_back(JoinedSource::Piece{std::move(text), nullptr, 0, 0, std::nullopt});
    // A moved-from string has no specified content, so it is cleared before more is appended.
    text.clear();
    pieces.push_back(JoinedSource::Piece{
        {}, table.plain ? table.source : &spool, table.begin, table.end - table.begin, table.scanned});
    if (table.plain) {
      stretches.push_back({line, t, table.rowsFileLine});
    } else {
      // These stretches count from the table's first row and carry 0 as their file, so both are
      // replaced by their places in the joined input.
      for (const LineOrigins::Stretch& s : table.stretches)
        stretches.push_back({line + s.line, t, s.fileLine});
    }
    line += table.lines;
    // This LF ends a row already counted in table.lines, so `line` does not advance.
    if (!table.endsInLineEnd) text += '\n';
  }
  pieces.push_back(JoinedSource::Piece{std::move(text), nullptr, 0, 0, std::nullopt});
  const bool escapedValues =
      std::any_of(tables.begin(), tables.end(), [](const TableText& table) { return table.escapedValues; });
  return JoinedTables{std::make_unique<const JoinedSource>(std::move(pieces)),
                      LineOrigins(std::move(input), std::move(files), std::move(stretches)), escapedValues};
}

}  // namespace natjoin

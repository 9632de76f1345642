#include "delimited/text_form_input.hpp"

#include <unordered_set>
#include <vector>

#include "delimited/delimited_header.hpp"
#include "format/escaped_values.hpp"

namespace natjoin {

namespace {

constexpr std::size_t kFlushAt = std::size_t{1} << 20;

// Appends a value, copied as it stands where nothing in it needs escaping,
// as is the case for most.
void appendValue(std::string& out, std::string_view value) {
  if (valueNeedsEscape(value)) {
    escapeValue(out, value);
  } else {
    out.append(value);
  }
}

// The lines written so far, and where each stretch of them came from.
class Lines {
 public:
  std::size_t next() const { return next_; }
  // The next line written stands for line `fileLine` of file `fileIndex`.
  void comesFrom(std::size_t fileIndex, std::size_t fileLine) {
    if (fileIndex != fileIndex_ || fileLine != fileLine_) {
      stretches_.push_back({next_, fileIndex, fileLine});
      fileIndex_ = fileIndex;
      fileLine_ = fileLine;
    }
  }
  // A line was written; the next one stands for the line after it.
  void written() {
    ++next_;
    ++fileLine_;
  }
  // A line was written that stands for none (the blank line between two
  // tables).
  void writtenApart() {
    ++next_;
    fileIndex_ = kNone;
  }
  std::vector<LineOrigins::Stretch> take() { return std::move(stretches_); }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::size_t next_ = 1;
  std::size_t fileIndex_ = kNone;
  std::size_t fileLine_ = 0;
  std::vector<LineOrigins::Stretch> stretches_;
};

}  // namespace

LineOrigins writeTextForm(std::string input, std::span<const DelimitedTable> tables, Delimited form,
                          const std::function<void(std::string_view)>& write) {
  std::string out;
  out.reserve(kFlushAt + (kFlushAt >> 2));
  const auto flushed = [&](bool always) {
    if (out.size() < kFlushAt && !always) return;
    write(out);
    out.clear();
  };

  out += '(';
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (t > 0) out += ',';
    escapeName(out, tables[t].name);
  }
  out += ")\n";
  Lines lines;
  lines.writtenApart();

  std::vector<std::string> files;
  std::unordered_set<std::string_view> written;
  for (const DelimitedTable& table : tables) {
    if (!written.insert(table.name).second) continue;
    const std::size_t fileIndex = files.size();
    files.push_back(table.file);
    if (fileIndex > 0) {
      out += '\n';
      lines.writtenApart();
    }
    RecordReader reader(table.file, *table.source, form);
    const DelimitedHeader header = readHeader(reader, table.file);
    escapeName(out, table.name);
    out += '(';
    for (std::size_t c = 0; c < header.names.size(); ++c) {
      if (c > 0) out += ", ";
      escapeName(out, header.names[c]);
      out += " text";
    }
    out += ")\n";
    lines.comesFrom(fileIndex, header.line);
    lines.written();
    while (const DelimitedRecord* record = reader.next()) {
      checkRowWidth(*record, header.names.size(), table.file);
      for (std::size_t v = 0; v < record->values.size(); ++v) {
        if (v > 0) out += ',';
        appendValue(out, record->values[v]);
      }
      out += '\n';
      lines.comesFrom(fileIndex, record->line);
      lines.written();
      flushed(false);
    }
  }
  flushed(true);
  return LineOrigins(std::move(input), std::move(files), lines.take());
}

}  // namespace natjoin

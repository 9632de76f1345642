/*
 * Reads a delimited file through a growing buffer and hands out one record at a time as views.
 * next() has parse() read the record at begin_; when the buffer ends first, fill() moves the
 * unread bytes to the front, reads more, and the record is parsed again from its first byte.
 * Parsing leaves offsets in spans_ and changed bytes in scratch_, which next() turns into views
 * once the record is whole. begin_ and line_ pass a record only after that, so errors can count
 * lines from its start.
 */
#include "delimited/record_reader.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "errors/diagnostics.hpp"
#include "format/byte_set.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of the line end at `at`, or 0 where none begins.
std::size_t lineEndAt(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == '\n') return 1;
  // A CR whose LF is not in the buffer yet gives 0 as well, so callers look separately at a CR
  // that is the last byte held.
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
  return 0;
}

}  // namespace

RecordReader::RecordReader(std::string file, const ByteSource& source, Delimited form)
    : file_(std::move(file)), source_(source), form_(form) {}

bool RecordReader::fill() {
  if (sourceDone_) return false;
  std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
  // Offsets into the buffer taken before this call are now too large by the old begin_, which is
  // why an interrupted record is parsed from its start.
  end_ -= begin_;
  begin_ = 0;
  // Room for a chunk, doubled while one record outgrows it, so that a long
  // record costs reads in proportion to its size; grown only then, since
  // growing clears the new bytes.
  const std::size_t room = std::max(memory_plan::kChunk, end_);
  if (buffer_.size() < end_ + room) buffer_.resize(end_ + room);
  const std::size_t got = source_.readAt(offset_, std::span<char>(buffer_).subspan(end_));
  end_ += got;
  offset_ += got;
  // Reaching the source's size sets the flag together with the last bytes, so a call can return
  // true and still leave the source done.
  if (got == 0 || offset_ >= source_.size()) sourceDone_ = true;
  return got != 0;
}

const DelimitedRecord* RecordReader::next() {
  if (!started_) {
    started_ = true;
    // One read may bring fewer than three bytes, so the mark is looked for once three are held or
    // the source ends.
    while (end_ < kByteOrderMark.size() && fill()) {
    }
    if (bytes().starts_with(kByteOrderMark)) begin_ = kByteOrderMark.size();
  }
  for (;;) {
    if (begin_ == end_ && !fill()) return nullptr;
    // An empty line is a record if another record follows and nothing if only line ends do. A CR
    // last in the buffer is undecided too, as its LF may be unread.
    if (lineEndAt(bytes(), begin_) != 0 || (buffer_[begin_] == '\r' && begin_ + 1 == end_)) {
      if (onlyLineEndsLeft()) return nullptr;
    }
    // parse() gives false only while sourceDone_ is unset, and the fill() that follows adds bytes
    // or sets it, so this loop ends.
    if (parse()) break;
    // The record runs past the buffer: read on, and parse it again.
    fill();
  }
  record_.line = line_;
  // A record of one line is its own line's text, without its line end; the
  // first line of a longer one is looked for (a message's line, not a scan
  // of every record).
  if (newlines_ <= 1) {
    std::string_view text = bytes().substr(begin_, consumed_);
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    record_.lineText = shownPart(text);
  } else {
    record_.lineText = lineOf(begin_);
  }
  record_.values.clear();
  for (const Span& s : spans_) {
    // Views are made this late because scratch_ may reallocate while values are appended, and a
    // retry moves the bytes in buffer_.
    record_.values.push_back((s.inScratch ? std::string_view(scratch_) : bytes()).substr(s.offset, s.size));
  }
  line_ += newlines_;
  begin_ += consumed_;
  return &record_;
}

// What is read ahead stays in the buffer and begin_ still marks the same byte, so after false the
// empty line can be parsed as a record.
bool RecordReader::onlyLineEndsLeft() {
  std::size_t past = 0;  // the line ends from begin_ on (fill() moves begin_)
  for (;;) {
    const std::string_view rest = bytes().substr(begin_);
    while (const std::size_t end = lineEndAt(rest, past)) past += end;
    // A CR last in what is read may begin a CR LF, or end the file.
    const bool lineEndsSoFar = past == rest.size() || (past + 1 == rest.size() && rest[past] == '\r');
    if (!lineEndsSoFar) return false;
    if (!fill()) return true;
  }
}

bool RecordReader::parse() {
  // A retry starts from begin_ again, so what the cut-short attempt gathered must go or its values
  // would appear twice.
  spans_.clear();
  scratch_.clear();
  newlines_ = 0;
  return form_ == Delimited::Csv ? parseCsv() : parseTsv();
}

// At the top of the outer loop a value is due, even at the end of the file: "a," there gives "a"
// and an empty value.
bool RecordReader::parseCsv() {
  const std::string_view text = bytes();
  std::size_t i = begin_;
  // Ends the record after its last value, at `end`: after its line end,
  // or at the end of the file.
  const auto ended = [&](std::size_t end) {
    consumed_ = end - begin_;
    if (text[end - 1] == '\n') ++newlines_;
    return true;
  };
  for (;;) {
    if (i < text.size() && text[i] == '"') {
      const std::size_t opened = i;
      const std::size_t copiedFrom = scratch_.size();
      bool copied = false;
      std::size_t from = i + 1;
      for (;;) {
        const std::size_t quote = text.find('"', from);
        // A quote that is the last byte held may be the first of a doubled pair, so it counts as
        // closing only once the source is done. The error is reached only when no quote was found.
        if (quote == std::string_view::npos || (quote + 1 == text.size() && !sourceDone_)) {
          if (!sourceDone_) return false;
          fail(opened, "a quoted value opens here and is never closed");
        }
        if (quote + 1 < text.size() && text[quote + 1] == '"') {
          // The copy takes the first quote of the pair and skips the second: "a""b" puts a" and
          // then b into scratch_.
          scratch_.append(text.substr(from, quote + 1 - from));
          copied = true;
          from = quote + 2;
          continue;
        }
        newlines_ +=
            static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(opened),
                                                text.begin() + static_cast<std::ptrdiff_t>(quote), '\n'));
        if (copied) {
          scratch_.append(text.substr(from, quote - from));
          spans_.push_back({true, copiedFrom, scratch_.size() - copiedFrom});
        } else {
          spans_.push_back({false, opened + 1, quote - opened - 1});
        }
        i = quote + 1;
        break;
      }
      if (i == text.size()) return sourceDone_ && ended(i);
      if (text[i] == ',') {
        ++i;
        continue;
      }
      if (const std::size_t end = lineEndAt(text, i)) return ended(i + end);
      if (text[i] == '\r' && i + 1 == text.size()) return sourceDone_ && ended(i + 1);
      fail(i, "a quoted value is followed by " + quoted(text.substr(i, 1)) +
                  " where a comma or the end of the line must follow it");
    }
    static constexpr ByteSet kUnquotedEnds(",\n\"");
    const std::size_t stop = kUnquotedEnds.findIn(text, i);
    if (stop != std::string_view::npos && text[stop] == '"') {
      fail(stop,
           "a quote inside a value that does not begin with one (a value that holds a quote is "
           "quoted, and the quotes inside it doubled)");
    }
    if (stop == std::string_view::npos) {
      if (!sourceDone_) return false;
      std::size_t end = text.size();
      if (end > i && text[end - 1] == '\r') --end;
      spans_.push_back({false, i, end - i});
      return ended(text.size());
    }
    if (text[stop] == ',') {
      spans_.push_back({false, i, stop - i});
      i = stop + 1;
      continue;
    }
    // A CR elsewhere in an unquoted value stays part of it. The test stop > i keeps the look back
    // inside this value, also at the buffer's first byte.
    const std::size_t end = stop > i && text[stop - 1] == '\r' ? stop - 1 : stop;
    spans_.push_back({false, i, end - i});
    return ended(stop + 1);
  }
}

bool RecordReader::parseTsv() {
  const std::string_view text = bytes();
  // A LF in a TSV value is written as an escape, so the first raw LF ends the record.
  std::size_t stop = text.find('\n', begin_);
  if (stop == std::string_view::npos) {
    if (!sourceDone_) return false;
    stop = text.size();
    consumed_ = stop - begin_;
  } else {
    consumed_ = stop + 1 - begin_;
    newlines_ = 1;
  }
  const std::size_t end = stop > begin_ && text[stop - 1] == '\r' ? stop - 1 : stop;
  splitTsvLine(begin_, end);
  return true;
}

void RecordReader::splitTsvLine(std::size_t from, std::size_t to) {
  const std::string_view text = bytes().substr(0, to);
  for (;;) {
    std::size_t tab = text.find('\t', from);
    if (tab == std::string_view::npos) tab = to;
    const std::string_view value = text.substr(from, tab - from);
    if (value.find('\\') == std::string_view::npos) {
      spans_.push_back({false, from, value.size()});
    } else {
      const std::size_t start = scratch_.size();
      for (std::size_t k = 0; k < value.size(); ++k) {
        if (value[k] != '\\' || k + 1 == value.size()) {
          scratch_ += value[k];
          continue;
        }
        switch (value[k + 1]) {
          case 't':
            scratch_ += '\t';
            break;
          case 'n':
            scratch_ += '\n';
            break;
          case 'r':
            scratch_ += '\r';
            break;
          case '\\':
            scratch_ += '\\';
            break;
          default:
            // A backslash before anything else is itself.
            scratch_ += '\\';
            continue;
        }
        // Skips the second byte of a known escape. The default case continues the for loop
        // instead, so the byte after its backslash is copied on the next turn.
        ++k;
      }
      spans_.push_back({true, start, scratch_.size() - start});
    }
    if (tab == to) return;
    from = tab + 1;
  }
}

std::size_t RecordReader::lineAt(std::size_t at) const {
  return line_ +
         static_cast<std::size_t>(std::count(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                                             buffer_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

std::string_view RecordReader::lineOf(std::size_t at) const {
  const std::string_view text = bytes();
  // With no LF before `at`, rfind() gives npos and adding 1 wraps to 0, the buffer's start.
  // Searching from at - 1 keeps a LF at `at` on the line it ends.
  const std::size_t start = at == 0 ? 0 : text.rfind('\n', at - 1) + 1;
  std::size_t end = text.find('\n', start);
  if (end == std::string_view::npos) end = text.size();
  if (end > start && text[end - 1] == '\r') --end;
  return shownPart(text.substr(start, end - start));
}

void RecordReader::fail(std::size_t at, const std::string& what) const {
  throw errorAt(file_, lineAt(at), what, lineOf(at));
}

}  // namespace natjoin

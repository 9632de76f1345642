/*
 * Takes the column names from a delimited file's first record, and holds a later row to their
 * count. Both functions report a fault by throwing, with the line's number and text wherever there
 * is a record to show.
 */
#include "delimited/delimited_header.hpp"

#include <unordered_map>

#include "errors/diagnostics.hpp"

namespace natjoin {

DelimitedHeader readHeader(RecordReader& reader, const std::string& file) {
  const DelimitedRecord* record = reader.next();
  if (record == nullptr) {
    throw Error(shownPath(file) + ": the file is empty; its first line must name its columns");
  }
  DelimitedHeader header{{}, record->line};
  // The keys are views into the record's values, so the record must stay unchanged while this map
  // is in use.
  std::unordered_map<std::string_view, std::size_t> seen;
  for (std::size_t c = 0; c < record->values.size(); ++c) {
    const std::string_view name = record->values[c];
    if (name.empty()) {
      throw errorAt(file, record->line, "column " + std::to_string(c + 1) + " of the header has no name",
                    record->lineText);
    }
    // A failed emplace keeps the earlier entry, so `at` gives the first column of that name:
    // "id,name,id" reports columns 1 and 3.
    if (const auto [at, added] = seen.emplace(name, c); !added) {
      throw errorAt(file, record->line,
                    "the header names column " + quoted(name) + " twice (columns " +
                        std::to_string(at->second + 1) + " and " + std::to_string(c + 1) + ")",
                    record->lineText);
    }
    // Stored as an owned string, so the name outlives the record.
    header.names.emplace_back(name);
  }
  return header;
}

void checkRowWidth(const DelimitedRecord& record, std::size_t width, const std::string& file) {
  if (record.values.size() == width) return;
  // Equal counts have returned above: under 3 names, 2 values are "missing" and 4 "left over".
  throw errorAt(file, record.line,
                "a row of " + plural(record.values.size(), "value") + " under a header of " +
                    plural(width, "name") +
                    (record.values.size() < width ? ": values are missing" : ": values are left over"),
                record.lineText);
}

}  // namespace natjoin

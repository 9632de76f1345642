#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "delimited/record_reader.hpp"

namespace natjoin {

// The first record of a delimited file: the names of its columns.
struct DelimitedHeader {
  std::vector<std::string> names;
  std::size_t line = 0;
};

// Reads the header. Throws Error for a file with no record at all, and,
// at the header's line, for a name that is empty or that the header holds
// twice.
DelimitedHeader readHeader(RecordReader& reader, const std::string& file);

// Throws Error at the record's line unless it holds one value for each of
// the header's `width` names: too few or too many.
void checkRowWidth(const DelimitedRecord& record, std::size_t width, const std::string& file);

}  // namespace natjoin

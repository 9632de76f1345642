#pragma once

#include <optional>

#include "format/stream_lines.hpp"
#include "natjoin/read.hpp"
#include "natjoin/table.hpp"

namespace natjoin {

// Reads the next block and builds a Table of it by the format's rules:
// declared count from the commas, attributes as parsed, one row per value
// line with every value the line holds. Nothing is validated; a declared
// count past the signed 32-bit range throws TableError.
std::optional<Table> readTable(StreamLines& in);

}  // namespace natjoin

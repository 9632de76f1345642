#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace natjoin {

// The columns that text fills on a terminal: a column a character, where a
// UTF-8 character's bytes after its first take none.
std::size_t columnsOf(std::string_view text);

// A line of fields between ", " that fills at most `columns` columns: as
// many whole fields from the first as fit, the rest dropped from the last
// (the least needed). A first field wider than the line keeps only the
// whole words that fit, and nothing where its first word does not: a word
// is never cut.
std::string fieldsThatFit(std::span<const std::string> fields, std::size_t columns);

}  // namespace natjoin

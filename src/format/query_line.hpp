#pragma once

#include <string_view>
#include <vector>

namespace natjoin {

// Table names of a query line: the text between its first "(" and its first
// ")" (to the end of the line when ")" stands first or is missing; the whole
// line when it has no "("), split at commas.
std::vector<std::string_view> parseQuery(std::string_view line);

}  // namespace natjoin

#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace natjoin {

// Pieces of text between commas, by the one rule that value lines and the
// query line share. An empty piece stands between two adjacent commas and
// before a leading comma; a trailing comma adds no piece; empty text gives
// no piece. Nothing is trimmed. Pieces are views into text.
void splitAtCommas(std::string_view text, std::vector<std::string_view>& pieces);

// The first `limit` pieces of text as splitAtCommas gives them (fewer if the
// text has fewer), appended to pieces; returns how many were appended.
std::size_t splitFirstPieces(std::string_view text, std::size_t limit, std::vector<std::string_view>& pieces);

}  // namespace natjoin

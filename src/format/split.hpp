#pragma once

#include <cstddef>
#include <span>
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

// How far a line's first values reach: how many of them it holds, at most
// the number asked for, and the offset just past the last of them (0 when
// it holds none).
struct RowExtent {
  std::size_t values = 0;
  std::size_t end = 0;
};

// The extent of the first `width` pieces of text, of which the first
// `keep` (keep <= width) are appended to pieces, as splitFirstPieces
// would; the others are only measured.
RowExtent splitRow(std::string_view text, std::size_t width, std::size_t keep,
                   std::vector<std::string_view>& pieces);

// The extent of values split off text by the functions above.
inline RowExtent extentOf(std::string_view text, std::span<const std::string_view> values) {
  if (values.empty()) return {};
  return {values.size(), static_cast<std::size_t>(values.back().data() + values.back().size() - text.data())};
}

}  // namespace natjoin

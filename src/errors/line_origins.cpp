/*
 * Translates line numbers of the input into a file and line through a binary search over the
 * stretches, which must therefore be in increasing order of line.
 */
#include "errors/line_origins.hpp"

#include <algorithm>

#include "errors/diagnostics.hpp"

namespace natjoin {

LineOrigins::LineOrigins(std::string file)
    : shared_(std::make_shared<const Shared>(Shared{std::move(file), {}, {}})) {}

LineOrigins::LineOrigins(std::string input, std::vector<std::string> files, std::vector<Stretch> stretches)
    : shared_(
          std::make_shared<const Shared>(Shared{std::move(input), std::move(files), std::move(stretches)})) {}

LineOrigins::Origin LineOrigins::of(std::size_t line) const {
  const std::vector<Stretch>& stretches = shared_->stretches;
  // The last stretch that begins at or before the line.
  const auto after = std::upper_bound(stretches.begin(), stretches.end(), line,
                                      [](std::size_t l, const Stretch& s) { return l < s.line; });
  // Also taken when there are no stretches, as for an input made from a single file.
  if (after == stretches.begin()) return {shared_->input, line};
  const Stretch& s = *std::prev(after);
  return {shared_->files[s.fileIndex], s.fileLine + (line - s.line)};
}

std::string LineOrigins::place(std::size_t line) const {
  const Origin origin = of(line);
  return printable(origin.file, kPathShown) + ":" + std::to_string(origin.line);
}

std::string LineOrigins::lineName(std::size_t line) const {
  const Origin origin = of(line);
  // Compares addresses, not text: of() returns a reference to the input's own name only for its
  // own lines.
  if (&origin.file == &shared_->input) return "line " + std::to_string(line);
  return printable(origin.file, kPathShown) + ":" + std::to_string(origin.line);
}

}  // namespace natjoin

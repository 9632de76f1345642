#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin {

// A header line as the format reads it.
struct HeaderLine {
  std::string_view name;      // everything before the first "(", the whole line without one
  std::int64_t declared = 0;  // 1 + the number of commas anywhere in the line
  std::vector<std::string> names;
  std::vector<std::string> types;
  bool endsInComma = false;  // the attribute list ends in a comma and nothing else but spaces
  // With keepTexts: each attribute's text as it stands between two commas
  // (the spaces after a comma skipped), a view into the line.
  std::vector<std::string_view> texts;
};

// The attribute text runs from after the first "(" to the line's last
// character, which is dropped whatever it is. Each attribute is a name up to
// the first space and a type up to the next comma; spaces after a comma are
// skipped.
HeaderLine parseHeader(std::string_view line, bool keepTexts = false);

}  // namespace natjoin

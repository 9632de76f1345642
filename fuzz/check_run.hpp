#pragma once

#include <cstdint>
#include <string_view>

namespace natjoin {

// Counts past this end a checked run with an Error, in the tool and in the
// reference alike, so that a large Cartesian product fails quickly.
inline constexpr std::uint64_t kCheckRowLimit = 20000;

// Runs the whole tool in memory on one input, as if it were the input file,
// and aborts with a message on standard error when the output breaks one of
// its promises: the copy of the input, the result rows against a plain
// nested-loop join, and the result read back from its text form. An input
// that the tool rejects with an Error passes when it is bad.
void checkRun(std::string_view bytes);

}  // namespace natjoin

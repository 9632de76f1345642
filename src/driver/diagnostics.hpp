#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "driver/error.hpp"

namespace natjoin {

// An error at a line of the input: "FILE:LINE: what", then the offending
// line, cut to a readable width with control bytes shown as "?".
Error errorAt(const std::string& file, std::size_t line, const std::string& what, std::string_view offending);

// "1 value", "2 values".
std::string plural(std::size_t n, std::string_view noun);

}  // namespace natjoin

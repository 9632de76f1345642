#pragma once

// How the fuzz target's check reports a broken promise: it aborts, so that
// the fuzzer keeps the input, after printing the condition, what was found
// instead, and the input itself with every byte visible.
#include <cstddef>
#include <string>
#include <string_view>

namespace natjoin::check {

// Bytes as a quoted string with C escapes, cut at `limit` bytes.
std::string escaped(std::string_view bytes, std::size_t limit = 600);

// The input under check, shown with every failure: it must outlive the
// check of it.
void setCheckedInput(std::string_view bytes);

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail);

}  // namespace natjoin::check

// Aborts with the condition and the detail, which is built only on failure.
#define CHECK(condition, detail)                                                        \
  do {                                                                                  \
    if (!(condition)) ::natjoin::check::fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)

/*
 * Keeps a view of the input under check and, when a check fails, prints it escaped as printable
 * ASCII before aborting.
 */
#include "check_failure.hpp"

#include <cstdio>
#include <cstdlib>

namespace natjoin::check {
namespace {

std::string_view checkedInput;

}  // namespace

std::string escaped(std::string_view bytes, std::size_t limit) {
  std::string out = "\"";
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Unsigned, so that byte 0xE9 compares as 233 and prints as \xe9 rather than as a
    // sign-extended negative.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  // The limit counts input bytes, not escaped characters: 700 bytes at limit 600 end in "(700
  // bytes in all)".
  if (bytes.size() > limit) out += " (" + std::to_string(bytes.size()) + " bytes in all)";
  return out;
}

void setCheckedInput(std::string_view bytes) { checkedInput = bytes; }

void fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n%s\ninput: %s\n", file, line, condition, detail.c_str(),
               escaped(checkedInput).c_str());
  // abort() need not flush open streams.
  std::fflush(stderr);
  std::abort();
}

}  // namespace natjoin::check

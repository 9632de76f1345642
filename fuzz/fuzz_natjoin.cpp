// libFuzzer entry point: every input is a whole input file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check_run.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  natjoin::checkRun(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}

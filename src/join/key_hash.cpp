#include "join/key_hash.hpp"

#include <chrono>
#include <cstdio>

#if defined(__linux__) && !defined(NATJOIN_PORTABLE)
#include <sys/random.h>
#endif
#include <unistd.h>

namespace natjoin {

namespace {

// Eight bytes that no input can guess: from the kernel's generator where it
// is offered, else /dev/urandom, else the clock and process id mixed.
std::uint64_t freshSeed() {
  std::uint64_t s = 0;
#if defined(__linux__) && !defined(NATJOIN_PORTABLE)
  if (::getrandom(&s, sizeof s, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof s)) return s;
#endif
  if (std::FILE* f = std::fopen("/dev/urandom", "rb")) {
    const std::size_t got = std::fread(&s, sizeof s, 1, f);
    std::fclose(f);
    if (got == 1) return s;
  }
  const std::uint64_t now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::uint64_t pid = static_cast<std::uint32_t>(::getpid());
  return now ^ (pid * std::uint64_t{0x9E3779B97F4A7C15});
}

}  // namespace

std::uint64_t KeyHash::seed() {
  static const std::uint64_t chosen = freshSeed();
  return chosen;
}

}  // namespace natjoin

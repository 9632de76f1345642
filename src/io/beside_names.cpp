#include "io/beside_names.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

namespace natjoin {

namespace {

constexpr std::string_view kStart = ".natjoin-";
constexpr std::size_t kSuffix = 6;

std::string prefix(const std::string& dir) {
  return dir + "/" + std::string(kStart) + std::to_string(::getpid()) + "-";
}

// The process id in a name of the form `.natjoin-PID-XXXXXX`, or 0.
pid_t ownerOf(std::string_view name) {
  if (!name.starts_with(kStart)) return 0;
  name.remove_prefix(kStart.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != kSuffix) return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

}  // namespace

std::string besideTemplate(const std::string& dir) { return prefix(dir) + std::string(kSuffix, 'X'); }

std::string freshBesideName(const std::string& dir) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::minstd_rand random{std::random_device{}()};
  std::string name = prefix(dir);
  for (std::size_t i = 0; i < kSuffix; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

void removeLeftovers(const std::string& dir) {
  DIR* const entries = ::opendir(dir.c_str());
  if (entries == nullptr) return;
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t owner = ownerOf(entry->d_name);
    if (owner <= 0 || owner == ::getpid()) continue;
    // Alive, or not ours to ask about: kept.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(::dirfd(entries), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

}  // namespace natjoin

#include "io/output_path.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string_view>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"

namespace natjoin {

namespace {

// The descriptor that a path such as /dev/stdout or /proc/self/fd/3 names,
// if it names one. Replacing the file behind such a path would drop what
// the caller's shell appended before, and what it appends after.
std::optional<int> namedDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stdin") return STDIN_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (!path.starts_with(prefix)) continue;
    const std::string_view digits = std::string_view(path).substr(prefix.size());
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    int fd = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      fd = fd * 10 + (c - '0');
    }
    return fd;
  }
  return std::nullopt;
}

// Follows symbolic links to the path they finally name (which need not
// exist yet). Gives up after as many links as the system allows.
std::string resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<std::size_t>(n));
    current = target.starts_with('/') ? target : directoryOf(current) + "/" + target;
  }
  errno = ELOOP;
  throw Error(cannot("write", path));
}

}  // namespace

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

OutputPath classifyOutput(const std::string& path) {
  OutputPath out;
  if (const auto fd = namedDescriptor(path)) {
    // Standard output is written whatever it is; a named descriptor must
    // be open.
    if (path != "-" && ::fcntl(*fd, F_GETFD) < 0) throw Error(cannot("write", path));
    out.kind = OutputKind::Descriptor;
    out.descriptor = *fd;
    return out;
  }
  if (path.empty()) {
    errno = ENOENT;
    throw Error(cannot("write", path));
  }
  out.exists = ::stat(path.c_str(), &out.existing) == 0;
  if (!out.exists && errno != ENOENT) throw Error(cannot("write", path));
  if (out.exists && S_ISDIR(out.existing.st_mode))
    throw Error("cannot write " + shownPath(path) + ": it is a directory");
  if (out.exists && !S_ISREG(out.existing.st_mode)) {
    out.kind = OutputKind::Direct;
    return out;
  }
  out.kind = OutputKind::Beside;
  out.file = resolveLinks(path);
  return out;
}

}  // namespace natjoin

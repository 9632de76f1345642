#include "spill/spill_files.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "errors/diagnostics.hpp"
#include "errors/error.hpp"
#include "io/unnamed_file.hpp"

namespace natjoin {

namespace {

class UnnamedSpill final : public SpillFile {
 public:
  UnnamedSpill(int fd, const SpillFiles& owner) : fd_(fd), owner_(owner) {}
  ~UnnamedSpill() override { ::close(fd_); }
  UnnamedSpill(const UnnamedSpill&) = delete;
  UnnamedSpill& operator=(const UnnamedSpill&) = delete;

  void write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : ENOSPC;
        if (error == ENOSPC || error == EDQUOT) {
          throw Error("no space left in " + shownPath(owner_.directory()) + " for spill files: it took " +
                          grouped(owner_.written.load()) + " bytes, and at least " + grouped(bytes.size()) +
                          " more were needed",
                      {"  give natjoin more memory (-S) or a directory with more room (-T)"});
        }
        errno = error;
        throw Error(cannot("write a spill file in", owner_.directory()));
      }
      size_ += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
    std::size_t done = 0;
    while (done < into.size() && offset + done < size_) {
      const ssize_t n =
          ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Error(cannot("read a spill file in", owner_.directory()));
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  const SpillFiles& owner_;
  std::uint64_t size_ = 0;
};

}  // namespace

SpillFiles::SpillFiles(std::string directory, bool check) : directory_(std::move(directory)) {
  // Every partition of a spilling step, and every part of one parted
  // again, is a file open while it is joined, on each thread: the soft
  // limit on open files (often 1,024) is raised to the hard one, as far as
  // the system allows, so that a run on many cores does not meet it.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (check) create();
}

std::unique_ptr<SpillFile> SpillFiles::create() {
  const int fd = unnamedFile(directory_, "natjoin-spill-XXXXXX");
  if (fd < 0) {
    throw Error(cannot("make a spill file in", directory_),
                {"  -T names the directory that spill files go in"});
  }
  return std::make_unique<UnnamedSpill>(fd, *this);
}

std::uint64_t physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return std::uint64_t{4} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::uint64_t defaultMemoryBudget() {
  std::uint64_t memory = physicalMemory();
  // A limit of the control group (version 2, then 1), where one is set.
  for (const char* path : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
    std::ifstream in(path);
    std::uint64_t limit = 0;
    if (in >> limit && limit > 0) memory = std::min(memory, limit);
  }
  return memory / 4 * 3;
}

}  // namespace natjoin

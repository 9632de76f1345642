// Runs that fail because of where the input comes from or the output goes:
// a disk that fills up, a read-only directory, missing permissions, paths
// that are links, directories or nothing at all. Each must exit 1 with a
// message naming the problem, print nothing on standard output, and leave
// every file under its directory exactly as it was: no output created, an
// existing one byte for byte the same, no temporary file left behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

#include "good_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

// About 40 KB whose output is twice that: more than the small disk holds,
// though the input alone fits on it.
const std::string kBig = [] {
  std::string s = "(A)\nA(v text)\n";
  while (s.size() < 40 * 1024) s += "a value of twenty b\n";
  return s;
}();

// A tmpfs at a directory, unmounted with the object.
class Tmpfs {
 public:
  // Mounts a 64 KiB tmpfs at `at`, or returns null (with errno set) when
  // this process may not mount.
  static std::unique_ptr<Tmpfs> mount(const fs::path& at) {
    // In a mount namespace of its own where that is allowed, so that even a
    // test that crashes leaves no mount behind on the machine.
    [[maybe_unused]] static const bool privateMounts = [] {
      return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) return nullptr;
    return std::unique_ptr<Tmpfs>(new Tmpfs(at));
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  ~Tmpfs() {
    if (::umount(path_.c_str()) != 0) ::umount2(path_.c_str(), MNT_DETACH);
  }

  bool makeReadOnly() const {
    return ::mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) ==
           0;
  }

 private:
  explicit Tmpfs(fs::path path) : path_(std::move(path)) {}
  fs::path path_;
};

// Every entry under root, by relative path: its type, and a file's mode and
// bytes or a link's target.
using Tree = std::map<std::string, std::string>;

Tree snapshot(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().lexically_relative(root).string();
    const auto mode = std::to_string(static_cast<unsigned>(e.symlink_status().permissions()));
    if (e.is_symlink()) {
      tree[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      tree[name] = "directory, mode " + mode;
    } else {
      std::string bytes;
      try {
        bytes = ": " + readFile(e.path());
      } catch (const std::exception&) {
        bytes = ", unreadable";  // without read permission, when not run as root
      }
      tree[name] = "file, mode " + mode + bytes;
    }
  }
  return tree;
}

// The paths that differ between two trees, one a line.
std::string changes(const Tree& before, const Tree& after) {
  std::string out;
  for (const auto& [name, what] : after) {
    const auto old = before.find(name);
    if (old == before.end())
      out += "created " + name + "\n";
    else if (old->second != what)
      out += "changed " + name + "\n";
  }
  for (const auto& [name, what] : before) {
    if (!after.contains(name)) out += "removed " + name + "\n";
  }
  return out;
}

enum class Disk {
  None,      // nothing mounted
  Small,     // mnt/ is a 64 KiB tmpfs
  ReadOnly,  // mnt/ is a tmpfs, made read-only once the case is set up
};

struct Fault {
  const char* name;
  Disk disk;
  bool unprivileged;  // run as nobody, whom permission bits stop
  // Sets the case up in the scratch directory, which holds in.txt (kGood),
  // big.txt (kBig) and, with a disk, mnt/.
  std::function<void(const fs::path&)> prepare;
  std::vector<std::string> args;
  std::string message;          // stderr must begin "natjoin: " and contain this: the path and the reason
  void (*inChild)() = nullptr;  // runs in the child before the binary starts
};

void makeLink(const std::string& target, const fs::path& at) { fs::create_symlink(target, at); }

// clang-format off
const Fault kFaults[] = {
    {"DiskFillsUp", Disk::Small, false, [](const fs::path&) {},
     {"big.txt", "mnt/out.txt"}, "mnt/out.txt: No space left on device"},
    {"DiskFillsUpOverAnExistingFile", Disk::Small, false,
     [](const fs::path& d) { writeFile(d / "mnt/out.txt", "precious\n"); },
     {"big.txt", "mnt/out.txt"}, "mnt/out.txt: No space left on device"},
    {"DiskFillsUpWhenTheOutputIsTheInput", Disk::Small, false,
     [](const fs::path& d) { fs::copy_file(d / "big.txt", d / "mnt/in.txt"); },
     {"mnt/in.txt", "mnt/in.txt"}, "mnt/in.txt: No space left on device"},
    {"DiskFillsUpThroughADanglingLink", Disk::Small, false,
     [](const fs::path& d) { makeLink("mnt/target.txt", d / "link.txt"); },
     {"big.txt", "link.txt"}, "link.txt: No space left on device"},
    {"ReadOnlyDirectory", Disk::ReadOnly, false, [](const fs::path&) {},
     {"in.txt", "mnt/out.txt"}, "mnt/out.txt: Read-only file system"},
    {"ReadOnlyDirectoryWithAnExistingFile", Disk::ReadOnly, false,
     [](const fs::path& d) { writeFile(d / "mnt/out.txt", "precious\n"); },
     {"in.txt", "mnt/out.txt"}, "mnt/out.txt: Read-only file system"},
    {"InputWithoutReadPermission", Disk::None, true,
     [](const fs::path& d) { fs::permissions(d / "in.txt", fs::perms::owner_write); },
     {"in.txt", "out.txt"}, "in.txt: Permission denied"},
    {"DirectoryWithoutWritePermission", Disk::None, true,
     [](const fs::path& d) {
       fs::create_directory(d / "locked");
       fs::permissions(d / "locked", fs::perms::owner_write, fs::perm_options::remove);
     },
     {"in.txt", "locked/out.txt"}, "locked/out.txt: Permission denied"},
    // OUT itself is writable, so the message names the way to write it in place.
    {"ExistingFileInADirectoryWithoutWritePermission", Disk::None, true,
     [](const fs::path& d) {
       fs::create_directory(d / "locked");
       writeFile(d / "locked/out.txt", "precious\n");
       fs::permissions(d / "locked/out.txt", fs::perms::all);
       fs::permissions(d / "locked", fs::perms::owner_write, fs::perm_options::remove);
     },
     {"in.txt", "locked/out.txt"}, "locked/out.txt: Permission denied\nnatjoin replaces OUT through a new file in "
     "its directory, which it may not write to; to write locked/out.txt in place, run: natjoin IN - > locked/out.txt"},
    // Not the same advice when OUT is IN: the shell's `>` would empty the
    // input before natjoin read it.
    {"InputAsOutputInADirectoryWithoutWritePermission", Disk::None, true,
     [](const fs::path& d) {
       fs::create_directory(d / "locked");
       writeFile(d / "locked/t.txt", kGood);
       fs::permissions(d / "locked/t.txt", fs::perms::all);
       fs::permissions(d / "locked", fs::perms::owner_write, fs::perm_options::remove);
     },
     {"locked/t.txt", "locked/t.txt"}, "locked/t.txt: Permission denied\nnatjoin replaces OUT through a new file in "
     "its directory, which it may not write to; locked/t.txt is the input, so the output must go to another file, "
     "in a directory that can be written\n"},
    // SIGXFSZ would end the run without a word and leave the file half-written.
    {"FileSizeLimit", Disk::None, false, [](const fs::path&) {},
     {"big.txt", "out.txt"}, "natjoin: out.txt: File too large",
     [] {
       const rlimit limit{4096, 4096};
       ::setrlimit(RLIMIT_FSIZE, &limit);
     }},
    // The directory is writable, so the file could be replaced; it must not.
    {"ExistingFileWithoutWritePermission", Disk::None, true,
     [](const fs::path& d) {
       writeFile(d / "out.txt", "precious\n");
       fs::permissions(d / "out.txt", fs::perms::owner_write, fs::perm_options::remove);
     },
     {"in.txt", "out.txt"}, "out.txt: Permission denied"},
    {"OutputIsTheInputAndTheInputIsBad", Disk::None, false,
     [](const fs::path& d) { writeFile(d / "bad.txt", "(A,Nope)\nA(k int)\n1\n"); },
     {"bad.txt", "bad.txt"}, "bad.txt:1: query names table 'Nope'"},
    {"LinkToADirectory", Disk::None, false,
     [](const fs::path& d) { fs::create_directory(d / "sub"); makeLink("sub", d / "link"); },
     {"in.txt", "link"}, "link: it is a directory"},
    {"LinkLoop", Disk::None, false,
     [](const fs::path& d) { makeLink("loop.txt", d / "loop.txt"); },
     {"in.txt", "loop.txt"}, "loop.txt: Too many levels of symbolic links"},
    {"DanglingLinkIntoAMissingDirectory", Disk::None, false,
     [](const fs::path& d) { makeLink("no/such/out.txt", d / "link.txt"); },
     {"in.txt", "link.txt"}, "link.txt: No such file or directory"},
    {"FileUsedAsADirectory", Disk::None, false, [](const fs::path&) {},
     {"in.txt", "in.txt/out.txt"}, "in.txt/out.txt: Not a directory"},
    {"EmptyInputPath", Disk::None, false, [](const fs::path&) {},
     {"", "out.txt"}, " : No such file or directory"},
    {"EmptyOutputPath", Disk::None, false, [](const fs::path&) {},
     {"in.txt", ""}, "No such file or directory"},
};
// clang-format on

// Runs one case; returns why it could not be run here, or "".
std::string check(const Fault& c) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  writeFile(dir / "big.txt", kBig);
  std::unique_ptr<Tmpfs> disk;  // declared after dir: unmounted before dir is removed
  if (c.disk != Disk::None) {
    fs::create_directory(dir / "mnt");
    disk = Tmpfs::mount(dir / "mnt");
    if (!disk) return std::string("cannot mount a tmpfs (") + std::strerror(errno) + "; needs root)";
  }
  c.prepare(dir.path());
  if (c.disk == Disk::ReadOnly && !disk->makeReadOnly()) {
    ADD_FAILURE() << "cannot make the tmpfs read-only: " << std::strerror(errno);
    return "";
  }
  std::optional<RunAs> user;
  if (c.unprivileged && ::geteuid() == 0) {
    user = RunAs{65534, 65534};
    fs::permissions(dir.path(), fs::perms::all);  // mkdtemp made it 0700
  }

  const Tree before = snapshot(dir.path());
  const RunResult r = runNatjoin(c.args, dir.path(), "", user, c.inChild);
  if (user && r.status == 127 && r.err.starts_with("run_binary: ")) return "user nobody: " + r.err;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.rfind("natjoin: ", 0), 0U) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(changes(before, snapshot(dir.path())), "");
  return "";
}

// Each fault is a test of its own, named after it; one that needs what this
// machine does not allow is reported as skipped, with the reason.
void PrintTo(const Fault& c, std::ostream* os) { *os << c.name; }

class FaultCase : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultCase, ReportsAndLeavesTheFilesAsTheyWere) {
  const std::string why = check(GetParam());
  if (!why.empty()) GTEST_SKIP() << why;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultCase, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& fault) {
                           return std::string(fault.param.name);
                         });

}  // namespace
}  // namespace natjoin::testing

// Runs whose right operands do not fit the memory budget (-S): the output
// is what a run that holds them writes, and nothing is left in the spill
// directory (-T), whether the run ends well, fails, or is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "cartesian_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

// A chain of joins over a skewed key, then a Cartesian product.
std::string chain() {
  std::string text = "(A,B,C,P)\nA(k int, a text)\n";
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i % 300 == 0 ? 7 : i % 997) + ",a" + std::to_string(i) + "\n";
  text += "\nB(k int, m int)\n";
  for (int i = 0; i < 997; ++i) text += std::to_string(i) + "," + std::to_string(i % 11) + "\n";
  text += "\nC(m int, c text)\n";
  for (int i = 0; i < 40; ++i) text += std::to_string(i % 11) + ",c" + std::to_string(i) + "\n";
  text += "\nP(p text)\np1\np2\n";
  return text;
}

TEST(Spill, ASmallBudgetWritesTheSameBytes) {
  ScratchDir dir;
  writeFile(dir / "in.txt", chain());
  fs::create_directory(dir / "spill");
  const RunResult held = runNatjoin({"in.txt", "held.txt"}, dir.path());
  ASSERT_EQ(held.status, 0) << held.err;
  for (const char* threads : {"1", "2", "8"}) {
    const RunResult r =
        runNatjoin({"-S", "2K", "-T", "spill", "-j", threads, "--explain", "in.txt", "out.txt"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(dir / "out.txt") == readFile(dir / "held.txt")) << "-j " << threads;
    EXPECT_NE(r.err.find("spilled"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir / "spill"));
  }
}

// A right operand whose keys spread evenly is parted so that each partition
// is joined as one chunk: its left rows are read once, not once a chunk.
TEST(Spill, EvenKeysGiveAChunkAPartition) {
  ScratchDir dir;
  std::string text = "(A,B)\nA(k int, a text)\n";
  for (int i = 0; i < 1000; ++i) text += std::to_string(i * 37) + ",a\n";
  text += "\nB(k int, b text)\n";
  for (int i = 0; i < 60000; ++i) text += std::to_string(i) + ",b" + std::to_string(i) + "\n";
  writeFile(dir / "in.txt", text);
  for (const char* threads : {"1", "2"}) {
    const RunResult r = runNatjoin({"-q", "-S", "1M", "-j", threads, "--explain", "in.txt", "-"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch parts;
    ASSERT_TRUE(std::regex_search(r.err, parts, std::regex("joined in (\\d+) partitions, (\\d+) chunks")))
        << r.err;
    EXPECT_GT(std::stoi(parts[1]), 1) << r.err;
    EXPECT_EQ(parts[1], parts[2]) << "-j " << threads << "\n" << r.err;
  }
}

// A spill directory that cannot take files is an error before any work:
// one line that names it, and no output.
TEST(Spill, ADirectoryThatCannotTakeFilesIsAnError) {
  ScratchDir dir;
  writeFile(dir / "in.txt", chain());
  writeFile(dir / "file", "");
  for (const char* spill : {"missing", "file"}) {
    const RunResult r = runNatjoin({"-q", "-S", "2K", "-T", spill, "in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << spill;
    EXPECT_TRUE(r.err.starts_with("natjoin: cannot make a spill file in")) << r.err;
    EXPECT_NE(r.err.find(spill), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
  }
}

// A spill directory that fills up: the error says where and how much, OUT
// keeps what it held, and nothing is left there.
TEST(Spill, AFullDirectoryIsAnErrorThatLeavesNothing) {
  ScratchDir dir;
  fs::create_directory(dir / "small");
  const std::string mount =
      "mount -t tmpfs -o size=256k tmpfs '" + (dir / "small").string() + "' 2>/dev/null";
  if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "cannot mount a small file system here";
  writeFile(dir / "in.txt", chain());
  writeFile(dir / "out.txt", "kept");
  const RunResult r = runNatjoin({"-S", "2K", "-T", "small", "in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // After the warning about the chain's product, found before the error.
  EXPECT_TRUE(withoutBudgetWarning(r.err).starts_with(
      "natjoin: warning: in.txt:21045: step 3 is a Cartesian product"))
      << r.err;
  EXPECT_NE(r.err.find("\nnatjoin: no space left in"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("more were needed"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(dir / "out.txt"), "kept");
  EXPECT_TRUE(fs::is_empty(dir / "small"));
  EXPECT_EQ(std::system(("umount '" + (dir / "small").string() + "'").c_str()), 0);
}

// A spilling step whose result would pass the row limit fails as a held
// one does, before it writes its rows: a join of 50,000 rows with 43,000
// of one key (2.15 billion rows), and a product of as many.
TEST(Spill, AResultPastTheRowLimitFailsBeforeItIsWritten) {
  ScratchDir dir;
  fs::create_directory(dir / "spill");
  std::string key = "(A,B)\nA(k int)\n";
  for (int i = 0; i < 50000; ++i) key += "1\n";
  key += "\nB(k int, v text)\n";
  for (int i = 0; i < 43000; ++i) key += "1," + std::to_string(i) + "\n";
  std::string product = "(A,B)\nA(a int)\n";
  for (int i = 0; i < 50000; ++i) product += std::to_string(i) + "\n";
  product += "\nB(b int)\n";
  for (int i = 0; i < 43000; ++i) product += std::to_string(i) + "\n";
  for (const auto& [what, input] : {std::pair{"join", key}, std::pair{"product", product}}) {
    writeFile(dir / "in.txt", input);
    const RunResult r = runNatjoin({"-S", "2M", "-T", "spill", "in.txt", "out.txt"}, dir.path());
    EXPECT_EQ(r.status, 1) << what;
    EXPECT_NE(r.err.find("would give more than 2147483647 rows"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "spill"));
  }
}

// A signal that ends a run while it spills leaves no spill file and no
// output, SIGKILL included: spill files have no name from the start.
TEST(Spill, ASignalWhileSpillingLeavesNothing) {
  std::vector<int> signals{SIGTERM, SIGINT};
  if (!portableBinary()) signals.push_back(SIGKILL);
  for (const int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    ScratchDir dir;
    // A product of 400 million rows, spilled a chunk of right rows at a time.
    writeFile(dir / "in.txt", cartesianOf(20000));
    fs::create_directory(dir / "spill");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
      ::execl(natjoinBinary().c_str(), natjoinBinary().c_str(), "-S", "2K", "-T", "spill", "in.txt",
              "out.txt", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Spilling once it holds a file of the spill directory.
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    bool spilling = false;
    for (int i = 0; i < 1000 && !spilling; ++i) {
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator(fds, ec)) {
        spilling = spilling || fs::read_symlink(fd.path(), ec).string().starts_with((dir / "spill").string());
      }
      if (!spilling) ::usleep(10000);
    }
    EXPECT_TRUE(spilling);
    ::kill(pid, sig);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_TRUE(fs::is_empty(dir / "spill"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "spill"}));
  }
}

}  // namespace
}  // namespace natjoin::testing

// Runs that write their output to a path of every kind: the input itself,
// a name as long as the file system takes, a new file and an existing one
// (whose owner and mode stay), symbolic links, and FIFOs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "good_input.hpp"
#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

TEST(OutputFile, SamePathAsTheInputGetsTheWholeOutput) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  const RunResult r = runNatjoin({"in.txt", "in.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "in.txt"), kGoodOutput);
}

// Every name that the file system takes works as OUT: the file written
// beside it does not make the name longer.
TEST(OutputFile, NamesUpToTheSystemsLimitWork) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  const std::string name(255, 'o');
  for (const char* state : {"new", "existing"}) {
    const RunResult r = runNatjoin({"in.txt", name}, dir.path());
    ASSERT_EQ(r.status, 0) << state << ": " << r.err;
    EXPECT_EQ(readFile(dir / name), kGood + "\nresult(k int, v text, w text)\n1,x,y\n") << state;
  }
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", name}));
}

TEST(OutputFile, NewFileGetsTheUsualMode) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  const mode_t old = ::umask(022);
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ::stat((dir / "out.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0644U);
}

// Root replacing another user's file must not take it from that user.
TEST(OutputFile, ReplacedFileKeepsItsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  writeFile(dir / "out.txt", "theirs\n");
  ASSERT_EQ(::chown((dir / "out.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod((dir / "out.txt").c_str(), 0600), 0);
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534U);
  EXPECT_EQ(st.st_gid, 65534U);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
  EXPECT_EQ(readFile(dir / "out.txt"), kGood + "\nresult(k int, v text, w text)\n1,x,y\n");
}

TEST(OutputFile, SymbolicLinkTargetIsReplacedKeepingItsMode) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  fs::create_directory(dir / "real");
  writeFile(dir / "real" / "target.txt", "old");
  ::chmod((dir / "real" / "target.txt").c_str(), 0640);
  fs::create_symlink("real/target.txt", dir / "link.txt");
  const RunResult r = runNatjoin({"in.txt", "link.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(readFile(dir / "real" / "target.txt"), kGoodOutput);
  struct stat st {};
  ::stat((dir / "real" / "target.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "link.txt", "real"}));
}

TEST(OutputFile, DanglingSymbolicLinkGetsItsTargetCreated) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  fs::create_directory(dir / "real");
  fs::create_symlink("real/new.txt", dir / "link.txt");
  const RunResult r = runNatjoin({"in.txt", "link.txt"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(readFile(dir / "real" / "new.txt"), kGood + "\nresult(k int, v text, w text)\n1,x,y\n");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "link.txt", "real"}));
  std::vector<std::string> real;
  for (const auto& e : fs::directory_iterator(dir / "real")) real.push_back(e.path().filename().string());
  EXPECT_EQ(real, std::vector<std::string>{"new.txt"});
}

TEST(OutputFile, FifoIsWrittenDirectly) {
  ScratchDir dir;
  writeFile(dir / "in.txt", kGood);
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = readFile(dir / "pipe"); });
  const RunResult r = runNatjoin({"in.txt", "pipe"}, dir.path());
  reader.join();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(received, kGoodOutput);
}

// A FIFO is opened only once the input has passed every check: opening it
// waits for a reader, and a failing run must not wait for one that never
// comes.
TEST(OutputFile, FifoWithoutAReaderDoesNotHoldUpAnError) {
  ScratchDir dir;
  writeFile(dir / "in.txt", "(A,B)\nA(k int, v text)\n1,x\n2\n\nB(k int)\n1\n");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const char* threads : {"1", "2"}) {
    // Should the run wait for a reader after all, one comes after 10 s,
    // so that the test fails instead of hanging.
    std::atomic<bool> done = false;
    std::atomic<bool> waited = false;
    std::thread rescue([&] {
      for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (done) return;
      waited = true;
      const int fd = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (fd >= 0) ::close(fd);
    });
    const RunResult r = runNatjoin({"-j", threads, "in.txt", "pipe"}, dir.path());
    done = true;
    rescue.join();
    EXPECT_FALSE(waited) << "-j " << threads << ": the run waited for a reader of the FIFO";
    EXPECT_EQ(r.status, 1) << threads;
    EXPECT_NE(r.err.find("in.txt:4: row has 1 value"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace natjoin::testing

// The progress line that a long run shows on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <thread>
#include <vector>

#include "cartesian_input.hpp"
#include "run_binary.hpp"
#include "terminal_run.hpp"

namespace natjoin::testing {
namespace {

// A run that takes more than a second shows a progress line on a terminal's
// standard error, narrower than the terminal, and erases it at the end or
// when a signal ends it; the output is not touched.
// (Where standard error is not a terminal, every other test shows that
// nothing is printed.)
TEST(Progress, ShownOnATerminalAndErasedAtTheEnd) {
  ScratchDir dir;
  writeFile(dir / "in.txt", cartesianOf(700));
  // The run writes into a FIFO whose reader holds it open for 1.5 s before
  // it reads: however fast the machine, the run lasts past a second.
  // With a prefix such as "timeout ...", the reader holds the FIFO for 3 s,
  // and the run's status is the prefix's.
  auto onTerminal = [&](const std::string& options, const std::string& out, int columns = 80,
                        const std::string& prefix = "", int status = 0) {
    const std::string command = "cd '" + dir.path().string() + "' && mkfifo " + out + ".fifo && { { sleep " +
                                (prefix.empty() ? "1.5" : "3") + "; cat > " + out + "; } < " + out +
                                ".fifo & } && script -qec 'stty cols " + std::to_string(columns) + " && " +
                                prefix + "$NATJOIN_BINARY " + options + " in.txt " + out +
                                ".fifo' /dev/null > " + out + ".terminal; status=\\$?; wait; exit \\$status";
    const int raw = std::system(("bash -c \"" + command + "\"").c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == status) << command;
    return readFile(dir / (out + ".terminal"));
  };
  const std::string terminal = onTerminal("", "out.txt");
  EXPECT_NE(terminal.find("\rnatjoin: "), std::string::npos) << terminal;
  // Its rows wait for the FIFO's reader: the line says that it joins.
  EXPECT_NE(terminal.find("\rnatjoin: joining, 0% of 'A', 1 s in\033[K"), std::string::npos) << terminal;
  EXPECT_TRUE(terminal.ends_with("\r\033[K")) << "the line is erased at the end";
  // At 40 columns every update fits in 39.
  const std::string narrow = onTerminal("", "narrow.txt", 40);
  EXPECT_NE(narrow.find("\rnatjoin: "), std::string::npos) << narrow;
  for (std::size_t at = narrow.find('\r'); at != std::string::npos; at = narrow.find('\r', at + 1)) {
    const std::size_t end = narrow.find("\033[K", at);
    ASSERT_NE(end, std::string::npos) << narrow;
    EXPECT_LE(end - at - 1, 39U) << narrow.substr(at, end - at);
    // Whole fields, the last dropped first: never a cut word.
    const std::string shown = narrow.substr(at + 1, end - at - 1);
    EXPECT_TRUE(shown.empty() || std::regex_search(shown, std::regex("('|rows written|rows/s|s left|s in)$")))
        << shown;
  }
  // Ended by Ctrl-C while the line shows (its reader never reads), the run
  // erases it as it dies.
  const std::string interrupted = onTerminal("", "interrupted.txt", 80, "timeout -s INT 2 ", 124);
  EXPECT_NE(interrupted.find("\rnatjoin: "), std::string::npos) << interrupted;
  EXPECT_TRUE(interrupted.ends_with("\r\033[K")) << "the line is erased after Ctrl-C";
  // A run that spills names its phase before it writes, and erases it too:
  // ended by Ctrl-C while it joins a product of 400 million rows.
  writeFile(dir / "product.txt", cartesianOf(20000));
  const int raw = std::system(("bash -c \"cd '" + dir.path().string() +
                               "' && script -qec 'timeout -s INT 2 $NATJOIN_BINARY -S 2K product.txt "
                               "spilling.txt' /dev/null > spilling.terminal\"")
                                  .c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 124) << raw;
  const std::string spilling = readFile(dir / "spilling.terminal");
  EXPECT_NE(spilling.find("\rnatjoin: joining partition 1 of 1 of step 1, "), std::string::npos) << spilling;
  EXPECT_TRUE(spilling.ends_with("\r\033[K")) << "the line is erased after Ctrl-C";
  // -q keeps the terminal quiet too.
  EXPECT_EQ(onTerminal("-q", "quiet.txt"), "");
  const RunResult plain = runNatjoin({"-j", "1", "in.txt", "plain.txt"}, dir.path());
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(readFile(dir / "out.txt") == readFile(dir / "plain.txt"));
  EXPECT_TRUE(readFile(dir / "quiet.txt") == readFile(dir / "plain.txt"));
}

// Input from a pipe is read to its end before anything else can be done:
// the line names that phase, with the bytes read so far, from the run's
// first second, and a Ctrl-C then erases it and leaves no OUT.
TEST(Progress, NamesTheReadingOfStandardInputFromTheFirstSecond) {
  ScratchDir dir;
  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  const std::string start = "(A)\nA(a int)\n1\n2\n";
  ASSERT_EQ(::write(pipeFds[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
  {
    TerminalRun run({"-", "out.txt"}, dir.path(), pipeFds[0]);
    ::close(pipeFds[0]);
    // The pipe stays open, the rest of the input to come.
    ASSERT_TRUE(run.waitFor("so far", 30)) << run.shown();
    EXPECT_NE(run.shown().find("\rnatjoin: reading standard input, 17 bytes so far, 1 s in\033[K"),
              std::string::npos)
        << run.shown();
    ::kill(run.pid(), SIGINT);
    EXPECT_EQ(run.finish(), 128 + SIGINT) << run.shown();
    EXPECT_TRUE(run.shown().ends_with("\r\033[K")) << "the line is erased after Ctrl-C: " << run.shown();
  }
  ::close(pipeFds[1]);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  // --no-progress shows nothing, and -q nothing either, while the same
  // input is read.
  for (const char* quiet : {"--no-progress", "-q"}) {
    SCOPED_TRACE(quiet);
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(pipeFds[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    TerminalRun run({quiet, "-", "out.txt"}, dir.path(), pipeFds[0]);
    ::close(pipeFds[0]);
    EXPECT_FALSE(run.waitFor("natjoin", 2)) << run.shown();
    ::close(pipeFds[1]);
    EXPECT_EQ(run.finish(), 0) << run.shown();
    EXPECT_EQ(run.shown(), "");
    EXPECT_EQ(readFile(dir / "out.txt"), start + "\nA(a int)\n1\n2\n");
  }
}

// While a large table is held, before any row is written, the line names
// that phase; Ctrl-C then erases it and leaves no OUT.
TEST(Progress, NamesTheHoldingOfATable) {
  ScratchDir dir;
  std::string input = "(A,B)\nA(a int)\n1\n\nB(b int, c text)\n";
  input.reserve(input.size() + 8'000'000 * 4);
  for (int i = 0; i < 8'000'000; ++i) input += "1,x\n";
  writeFile(dir / "in.txt", input);
  // On one thread, so that holding takes its time on any machine.
  TerminalRun run({"-j", "1", "in.txt", "out.txt"}, dir.path());
  ASSERT_TRUE(run.waitFor("holding and indexing 'B'", 60)) << run.shown();
  ::kill(run.pid(), SIGINT);
  EXPECT_EQ(run.finish(), 128 + SIGINT) << run.shown();
  EXPECT_TRUE(run.shown().ends_with("\r\033[K")) << "the line is erased after Ctrl-C: " << run.shown();
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.txt"});
}

// The time left is told only once the rate is steady: not in the first
// seconds, whose rate says little of the rest, but once the rows go at the
// pace of a reader that takes them at a steady rate.
TEST(Progress, TellsTheTimeLeftOnceTheRateIsSteady) {
  ScratchDir dir;
  // 2M rows of the first table, each twice: about 80 MB, of which the
  // first 16 MiB go at once into the rows in flight, the rest at the pace
  // of the reader, about 8 MB/s: the two windows of a steady rate come
  // after the first 4 s.
  std::string input = "(A,B)\nA(a int, x text)\n";
  for (int i = 0; i < 2'000'000; ++i) input += std::to_string(i) + ",xxxxxxxxxx\n";
  input += "\nB(b int)\n1\n2\n";
  writeFile(dir / "in.txt", input);
  ASSERT_EQ(::mkfifo((dir / "out").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open((dir / "out").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::vector<char> buffer(100'000);
    for (;;) {
      std::size_t got = 0;
      while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got < buffer.size()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  });
  {
    TerminalRun run({"-j", "2", "in.txt", "out"}, dir.path());
    ASSERT_TRUE(run.waitFor("rows written", 30)) << run.shown();
    EXPECT_FALSE(run.waitFor(" s left", 1.5)) << "a time left from the first seconds: " << run.shown();
    EXPECT_TRUE(run.waitFor(" s left", 30)) << run.shown();
    EXPECT_EQ(run.finish(), 0) << run.shown();
  }
  reader.join();
}

// A signal that ends a run while the line is redrawn: the handler's erase
// and the redraw never cross, so the line never outlives the run. The
// signals are sent at random moments around the redraws (which come every
// quarter of a second, the first at 1 s) of a spilling run: a redraw that
// crossed the erase would be left on the terminal, after it.
TEST(Progress, ASignalDuringARedrawLeavesNoLine) {
  ScratchDir dir;
  writeFile(dir / "product.txt", cartesianOf(20000));
  std::mt19937 random{std::random_device{}()};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int sig = signals[attempt % 3];
    SCOPED_TRACE("attempt " + std::to_string(attempt) + ", " + strsignal(sig));
    TerminalRun run({"-S", "2K", "product.txt", "out.txt"}, dir.path());
    // Two redraws give the moment of the next, up to the wake-ups' jitter;
    // the signal goes within a few milliseconds of it, either side.
    ASSERT_TRUE(run.waitFor("\rnatjoin: ", 30)) << run.shown();
    const std::size_t first = run.shown().size();
    const auto firstAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(run.waitFor("\rnatjoin: ", 30, first)) << run.shown();
    const auto secondAt = std::chrono::steady_clock::now();
    const auto offset = std::chrono::microseconds(std::uniform_int_distribution<int>(-3000, 1000)(random));
    std::this_thread::sleep_until(secondAt + (secondAt - firstAt) + offset);
    ::kill(run.pid(), sig);
    EXPECT_EQ(run.finish(), 128 + sig);
    const std::string& shown = run.shown();
    EXPECT_TRUE(shown.ends_with("\r\033[K"))
        << "a line outlived the run: " << shown.substr(shown.rfind('\r'));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"product.txt"});
  }
}

}  // namespace
}  // namespace natjoin::testing

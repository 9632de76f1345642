// The progress line that a long run shows on a terminal.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "cartesian_input.hpp"
#include "run_binary.hpp"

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
  EXPECT_NE(terminal.find(" rows written, "), std::string::npos) << terminal;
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

}  // namespace
}  // namespace natjoin::testing

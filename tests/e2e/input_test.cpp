// The input as the tool reads it: a file read again where its rows are
// needed, standard input from a pipe spooled to a file that nobody sees,
// standard input that was read from already, a file whose size lies, and a
// file that changes while it is read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

// A first table of several megabytes, so that its rows are read in many
// chunks, joined with a small table; and the output expected of it.
struct LargeInput {
  std::string text;
  std::string output;
};

LargeInput largeInput() {
  LargeInput in;
  std::string rows;
  std::string result;
  for (int i = 0; i < 300000; ++i) {
    const std::string row = "row" + std::to_string(i) + "," + std::to_string(i % 5);
    rows += row + "\n";
    result += row + ",t" + std::to_string(i % 5) + "\n";
  }
  in.text = "(A,B)\nA(a text, k int)\n" + rows + "\nB(k int, t text)\n";
  for (int k = 0; k < 5; ++k) in.text += std::to_string(k) + ",t" + std::to_string(k) + "\n";
  in.output = in.text + "\nresult(a text, k int, t text)\n" + result;
  return in;
}

// Runs a bash script in dir; returns its exit status.
int bash(const ScratchDir& dir, const std::string& script) {
  writeFile(dir / "script.sh", "cd '" + dir.path().string() + "' || exit 99\n" + script);
  const int status = std::system(("bash '" + (dir / "script.sh").string() + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// From a pipe, at one thread and at several, the output is that of the
// file; the copy that made a second reading possible is gone, and so is
// any trace of it in TMPDIR.
TEST(Input, StandardInputFromAPipeIsReadLikeAFile) {
  ScratchDir dir;
  const LargeInput in = largeInput();
  writeFile(dir / "in.txt", in.text);
  std::filesystem::create_directory(dir / "tmp");
  ASSERT_EQ(bash(dir,
                 "export TMPDIR=\"$PWD/tmp\"\n"
                 "cat in.txt | \"$NATJOIN_BINARY\" -j 1 - one.txt || exit 1\n"
                 "cat in.txt | \"$NATJOIN_BINARY\" -j 3 - three.txt || exit 2\n"
                 "\"$NATJOIN_BINARY\" in.txt file.txt || exit 3\n"),
            0);
  for (const char* name : {"one.txt", "three.txt", "file.txt"}) {
    EXPECT_TRUE(readFile(dir / name) == in.output) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp"));
}

// Standard input that is a file read partly by the shell before: the
// input is the rest of it, from where the shell stopped.
TEST(Input, StandardInputIsReadFromWhereItStands) {
  ScratchDir dir;
  const std::string input = "(A)\nA(a int)\n1\n";
  writeFile(dir / "in.txt", "a line for the shell\n" + input);
  ASSERT_EQ(bash(dir, "{ read -r line; \"$NATJOIN_BINARY\" - out.txt; } < in.txt"), 0);
  EXPECT_EQ(readFile(dir / "out.txt"), input + "\nA(a int)\n1\n");
}

// Standard input that stands at or past the end of its file holds nothing,
// as `cat` would find: the run fails as it does on an empty pipe, and does
// not go back to the file's first byte.
TEST(Input, StandardInputAtOrPastItsEndIsEmpty) {
  ScratchDir dir;
  writeFile(dir / "in.txt", "(A)\nA(a int)\n1\n");
  ASSERT_EQ(
      bash(dir, "\"$NATJOIN_BINARY\" -r - - < /dev/null > pipe.out 2> pipe.err; echo $? > pipe.status\n"), 0);
  for (const char* offset : {"15", "1000"}) {
    SCOPED_TRACE(offset);
    ASSERT_EQ(bash(dir, std::string("exec 3< in.txt\n"
                                    "python3 -c 'import os; os.lseek(3, ") +
                            offset +
                            ", os.SEEK_SET)' || exit 99\n"
                            "\"$NATJOIN_BINARY\" -r - - <&3 > seek.out 2> seek.err; echo $? > seek.status\n"),
              0);
    EXPECT_EQ(readFile(dir / "seek.status"), readFile(dir / "pipe.status"));
    EXPECT_EQ(readFile(dir / "seek.out"), "");
    EXPECT_EQ(readFile(dir / "seek.err"), readFile(dir / "pipe.err"));
  }
}

// A file of a pseudo file system reports a size that says nothing of what
// it holds (a page, under /sys): it is read as a pipe is, and fails or not
// exactly as its bytes through a pipe do, never as a file that changed.
TEST(Input, AFileWhoseSizeLiesIsReadAsAStream) {
  const char* const path = "/sys/kernel/mm/transparent_hugepage/enabled";
  struct stat st {};
  if (::stat(path, &st) != 0 || st.st_size == 0) GTEST_SKIP() << "no " << path << " of a made-up size here";
  ScratchDir dir;
  ASSERT_EQ(bash(dir, std::string("\"$NATJOIN_BINARY\" ") + path +
                          " - > file.out 2> file.err; echo $? > file.status\n" + "cat " + path +
                          " | \"$NATJOIN_BINARY\" - - > pipe.out 2> pipe.err; echo $? > pipe.status\n"),
            0);
  EXPECT_EQ(readFile(dir / "file.status"), readFile(dir / "pipe.status"));
  EXPECT_EQ(readFile(dir / "file.out"), readFile(dir / "pipe.out"));
  std::string pipeErr = readFile(dir / "pipe.err");
  for (std::size_t at; (at = pipeErr.find("<stdin>")) != std::string::npos;) pipeErr.replace(at, 7, path);
  EXPECT_EQ(readFile(dir / "file.err"), pipeErr);
}

TEST(Input, APipeWithNowhereToSpoolItIsAnError) {
  ScratchDir dir;
  writeFile(dir / "in.txt", "(A)\nA(a int)\n1\n");
  ASSERT_EQ(bash(dir, "cat in.txt | TMPDIR=/nonexistent \"$NATJOIN_BINARY\" - out.txt 2> err.txt"), 1);
  EXPECT_EQ(readFile(dir / "err.txt"),
            "natjoin: cannot create a file to hold <stdin> in /nonexistent: No such file or directory (set "
            "TMPDIR to a writable directory)\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// The output appended to the input file itself: the run's own writes lie
// past the bytes it reads, so they are no change of its input.
TEST(Input, TheOutputMayBeAppendedToTheInputItself) {
  const LargeInput in = largeInput();
  for (const char* out : {"-", "/dev/stdout"}) {
    ScratchDir dir;
    writeFile(dir / "in.txt", in.text);
    ASSERT_EQ(bash(dir, std::string("\"$NATJOIN_BINARY\" -j 3 in.txt ") + out + " >> in.txt"), 0) << out;
    EXPECT_TRUE(readFile(dir / "in.txt") == in.text + in.output) << out;
  }
}

// Runs the tool on text with a FIFO as its output, and changes the input in
// each way once the FIFO's reader has taken `taken` bytes.
void changeWhileRead(const std::string& text, std::size_t taken) {
  // A byte of the large table, far into it, as `dd conv=notrunc` would
  // rewrite it; with the modification time put back after, only the
  // change time tells.
  const std::string middle = std::to_string(text.find("row150000,"));
  const std::pair<std::string, std::string> changes[] = {
      {"truncated", ": > in.txt"},
      {"touched", "touch -d '2001-01-01 00:00' in.txt"},
      {"rewritten in place, its time put back",
       "touch -r in.txt time.ref\n"
       "printf R | dd of=in.txt bs=1 seek=" +
           middle +
           " conv=notrunc 2> /dev/null\n"
           "touch -r time.ref in.txt"},
  };
  for (const auto& [name, change] : changes) {
    ScratchDir dir;
    writeFile(dir / "in.txt", text);
    ASSERT_EQ(bash(dir, std::string("mkfifo out.fifo\n"
                                    "\"$NATJOIN_BINARY\" -j 1 in.txt out.fifo 2> err.txt &\n"
                                    "exec 3< out.fifo\n"
                                    "head -c " +
                                    std::to_string(taken) + " <&3 > /dev/null\n") +
                            change +
                            "\ncat <&3 > /dev/null\n"
                            "wait $!\n"),
              1)
        << name;
    EXPECT_EQ(readFile(dir / "err.txt"),
              "natjoin: in.txt changed while it was read; the output would not match it\n")
        << name;
  }
}

// The output goes to a FIFO whose reader takes some bytes and then changes
// the input: cut short, or rewritten in place with another time. Either
// way the run fails and says why. The input is a large first table read
// again as it is copied, or a large right operand mapped where it lies in
// the file, whose pages are gone once the file is cut short.
TEST(Input, AFileThatChangesWhileItIsReadIsAnError) {
  // A right operand is mapped where few probes meet it: far fewer left
  // rows than its bytes.
  std::string largeRight = "(A,B)\nA(k int, a text)\n";
  for (int i = 0; i < 5000; ++i) largeRight += std::to_string(i % 2000) + ",a" + std::to_string(i) + "\n";
  largeRight += "\nB(k int, t text)\n";
  for (int i = 0; i < 300000; ++i) largeRight += std::to_string(i % 2000) + ",row" + std::to_string(i) + "\n";
  {
    SCOPED_TRACE("a large first table, while the output's copy of it is written");
    changeWhileRead(largeInput().text, 100);
  }
  // The right operand is used once the copy of the input is out.
  SCOPED_TRACE("a large right operand, while the result is written");
  changeWhileRead(largeRight, largeRight.size() + 100);
}

}  // namespace
}  // namespace natjoin::testing

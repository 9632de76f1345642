#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "io/freed_memory.hpp"

int main(int argc, char** argv) {
  natjoin::reuseFreedMemory();
  // A file-size limit then fails a write with EFBIG, reported like any
  // other failed write, instead of ending the run without a word.
  ::signal(SIGXFSZ, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return natjoin::run(args, std::cout, std::cerr);
}

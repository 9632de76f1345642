// Every cases/NAME.in is run as `natjoin NAME.in out` in a fresh directory;
// the whole output file must equal cases/NAME.out byte for byte, and
// standard error cases/NAME.err (the warnings), or nothing when there is
// no such file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "run_binary.hpp"

namespace natjoin::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(NATJOIN_CASES)) {
    if (e.path().extension() == ".in") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, OutputFileMatches) {
  const fs::path cases(NATJOIN_CASES);
  ScratchDir dir;
  fs::copy_file(cases / (GetParam() + ".in"), dir / "in.txt");
  const RunResult r = runNatjoin({"in.txt", "out.txt"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const fs::path err = cases / (GetParam() + ".err");
  EXPECT_EQ(r.err, fs::exists(err) ? readFile(err) : "");
  EXPECT_EQ(readFile(dir / "out.txt"), readFile(cases / (GetParam() + ".out")));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.txt", "out.txt"})) << "no temporary file is left";
}

INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(caseNames()),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace natjoin::testing

// Runs the fuzz target's check (fuzz/check_run.cpp) over the seed corpus and
// over every input that fuzzing found a fault with, one test per file. The
// check aborts with its message on a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "check_run.hpp"

namespace natjoin {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs() {
  std::vector<fs::path> files;
  for (const char* dir : {NATJOIN_FUZZ_CORPUS, NATJOIN_FUZZ_REGRESSIONS}) {
    if (!fs::is_directory(dir)) continue;  // no fault found yet
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file() && e.path().filename().string().front() != '.') files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string testName(const fs::path& file) {
  std::string name = file.parent_path().filename().string() + "_" + file.filename().string();
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
  return name;
}

TEST(FuzzRegression, SeedCorpusIsThere) {
  EXPECT_GE(std::distance(fs::directory_iterator(NATJOIN_FUZZ_CORPUS), fs::directory_iterator()), 20);
}

class FuzzInput : public ::testing::TestWithParam<fs::path> {};

TEST_P(FuzzInput, PassesTheCheck) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  checkRun(bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzInput, ::testing::ValuesIn(inputs()),
                         [](const auto& info) { return testName(info.param); });

}  // namespace
}  // namespace natjoin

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

// Where each kind of input lives: the seed corpus, the inputs that once
// failed, and the golden cases of the end-to-end tests, which seed the
// fuzzer too.
const std::pair<const char*, const char*> kFolders[] = {
    {"corpus", NATJOIN_FUZZ_CORPUS},
    {"regressions", NATJOIN_FUZZ_REGRESSIONS},
    {"cases", NATJOIN_CASES},
};

// Inputs by folder kind and file name ("corpus/company.txt"), so that test
// names do not carry the checkout's path.
std::vector<std::string> inputs() {
  std::vector<std::string> files;
  for (const auto& [kind, dir] : kFolders) {
    if (!fs::is_directory(dir)) continue;  // no fault found yet
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (!e.is_regular_file() || name.front() == '.') continue;
      if (std::string_view(kind) == "cases" && e.path().extension() != ".in") continue;
      files.push_back(std::string(kind) + "/" + name);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path pathOf(const std::string& input) {
  const std::string kind = input.substr(0, input.find('/'));
  for (const auto& [k, dir] : kFolders) {
    if (kind == k) return fs::path(dir) / input.substr(kind.size() + 1);
  }
  return input;
}

std::string testName(const std::string& input) {
  std::string name = input;
  std::replace_if(
      name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) == 0; }, '_');
  return name;
}

TEST(FuzzRegression, SeedCorpusIsThere) {
  EXPECT_GE(std::distance(fs::directory_iterator(NATJOIN_FUZZ_CORPUS), fs::directory_iterator()), 20);
}

class FuzzInput : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzInput, PassesTheCheck) {
  std::ifstream in(pathOf(GetParam()), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  checkRun(bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzInput, ::testing::ValuesIn(inputs()),
                         [](const auto& test) { return testName(test.param); });

}  // namespace
}  // namespace natjoin

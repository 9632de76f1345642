// Runs the fuzz target's entry point over files, as libFuzzer does when it
// is given files instead of a corpus to grow: the test build links the
// target with this instead of libFuzzer (which needs clang), so that the
// target is built and run on every test run, not only where one fuzzes.
//
//   fuzz_replay FILE|DIR...
//
// Each file, and each file of a folder, is one input. Exit status 0 when
// every input passed the check (a fault aborts with its message), 2 for
// one that cannot be read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz_replay: cannot read %s\n", path.c_str());
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(data.data(), data.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t inputs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path)) {
      for (const auto& e : std::filesystem::directory_iterator(path))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(path);
    }
    for (const auto& file : files) {
      if (!replay(file)) return 2;
      ++inputs;
    }
  }
  std::printf("fuzz_replay: %zu inputs passed\n", inputs);
  return inputs == 0 ? 2 : 0;
}

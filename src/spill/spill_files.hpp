#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "spill/spill_store.hpp"

namespace natjoin {

// Spill files in a directory, each unnamed (see unnamedFile): nothing is
// left of them once natjoin ends, however it ends.
class SpillFiles final : public SpillStore {
 public:
  // With `check`, makes one file at once, so that a directory that cannot
  // take them is reported before any work; throws Error then.
  SpillFiles(std::string directory, bool check);
  std::unique_ptr<SpillFile> create() override;
  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;
};

// The memory a run may hold by default: 3/4 of physical memory, or of the
// control group's limit where that is smaller.
std::uint64_t defaultMemoryBudget();
// Physical memory, in bytes.
std::uint64_t physicalMemory();

}  // namespace natjoin

#include "plan/catalog.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "errors/diagnostics.hpp"
#include "exec/parallel_for.hpp"
#include "format/slices.hpp"
#include "memory/memory_plan.hpp"

namespace natjoin {

Catalog::Catalog(std::string file, const ByteSource& input, std::uint64_t rowMarkEvery)
    : file_(std::move(file)), input_(input) {
  StreamLines lines(input_, keptLines_);
  if (const auto line = lines.next()) {
    queryLine_ = lines.keep(*line);
    if (lines.endedInCrLf()) lineEnd_ = "\r\n";
  }
  while (auto block = readBlock(lines, rowMarkEvery)) blocks_.push_back(std::move(*block));
}

void Catalog::hold(std::span<const TableBlock* const> blocks, unsigned threads, std::uint64_t probes) {
  for (const TableBlock* held : blocks) {
    TableBlock& block = blocks_[static_cast<std::size_t>(held - blocks_.data())];
    if (block.held) continue;
    // A block can be no larger than the input, which fits in memory's
    // address space whenever it was read.
    const auto size = static_cast<std::size_t>(block.bodySize);
    // A large body of a file that few probes will meet is mapped where it
    // lies: no memory to fill and no copy. A probe reads a row at random,
    // and in the file's small pages that costs it a page walk more than in
    // the huge pages of a copy, about as much as copying 128 bytes: a body
    // that many probes meet is copied.
    if (size >= memory_plan::kChunk && size / 128 >= probes) {
      if (std::shared_ptr<const char> bytes = input_.mapped(block.bodyOffset, size)) {
        block.body = std::string_view(bytes.get(), size);
        block.held = true;
        mappedBodies_.push_back(std::move(bytes));
        continue;
      }
    }
    // Else it is copied, in huge pages where the system has them, and read
    // on every thread: a fresh page costs a fault on its first touch, many
    // times the copy.
    const std::size_t allocated = std::max<std::size_t>(size, 1);
    std::unique_ptr<char[], LargeFree> bytes(LargeAllocator<char>().allocate(allocated),
                                             LargeFree{allocated});
    std::atomic<bool> shorter{false};
    parallelFor((size + memory_plan::kChunk - 1) / memory_plan::kChunk, threads, [&](std::size_t chunk) {
      const std::size_t from = chunk * memory_plan::kChunk;
      const std::size_t n = std::min(memory_plan::kChunk, size - from);
      if (input_.readAt(block.bodyOffset + from, std::span(bytes.get() + from, n)) != n) shorter = true;
    });
    if (shorter) throw changedWhileRead(file_);
    block.body = std::string_view(bytes.get(), size);
    block.held = true;
    heldBodies_.push_back(std::move(bytes));
  }
}

}  // namespace natjoin

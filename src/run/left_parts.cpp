/*
 * Takes in a byte stream of frames as a small state machine, either gathering a header or passing
 * a body through to one writer. Both states outlast a call, so a frame may span several append()
 * calls. finish() comes last, as it destroys the writers.
 */
#include "run/left_parts.hpp"

#include <stdexcept>

#include "memory/memory_plan.hpp"

namespace natjoin {

LeftParts::LeftParts(std::size_t partitions, SpillStore& store) {
  const std::size_t buffer = memory_plan::partWriteBuffer(partitions);
  // Zero partitions still get one file, matching the one buffer PartedRows then keeps.
  for (std::size_t p = 0; p < std::max<std::size_t>(partitions, 1); ++p) {
    files_.push_back(store.create());
    writers_.push_back(std::make_unique<SpillWriter>(*files_.back(), store, buffer));
  }
}

void LeftParts::append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (frameLeft_ == 0) {
      // With 10 header bytes held, at most 6 more are taken; the rest is body.
      const std::size_t n = std::min(kFrameHeader - header_.size(), bytes.size());
      header_ += bytes.substr(0, n);
      bytes.remove_prefix(n);
      if (header_.size() < kFrameHeader) return;
      const std::string_view header = header_;
      partition_ = static_cast<std::size_t>(numberAt(header.substr(0, 8)));
      frameLeft_ = numberAt(header.substr(8, 8));
      header_.clear();
      if (partition_ >= writers_.size() || frameLeft_ == 0) {
        throw std::logic_error("a frame of parted rows names no partition or holds no row");
      }
      blockHeader_.clear();
      appendBlockHeader(blockHeader_, base_, frameLeft_);
      writers_[partition_]->append(blockHeader_);
      continue;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frameLeft_, bytes.size()));
    writers_[partition_]->append(bytes.substr(0, n));
    frameLeft_ -= n;
    bytes.remove_prefix(n);
  }
}

void LeftParts::endStretch(std::uint64_t rows) {
  if (frameLeft_ != 0 || !header_.empty()) {
    throw std::logic_error("a stretch of parted rows ended inside a frame");
  }
  // After stretches of 5 and 3 rows, the next one's blocks start at 8.
  base_ += rows;
}

void LeftParts::finish() {
  for (auto& writer : writers_) {
    writer->flush();
    // Kept because bytes() reads sizes_ once writers_ is empty.
    sizes_.push_back(writer->size());
  }
  writers_.clear();
}

}  // namespace natjoin

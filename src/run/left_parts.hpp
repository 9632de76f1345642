#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/split.hpp"
#include "join/join_step.hpp"
#include "memory/memory_plan.hpp"
#include "query/query.hpp"
#include "query/result_rows.hpp"
#include "spill/spill_store.hpp"
#include "store/spill_records.hpp"
#include "store/spilled_right.hpp"

namespace natjoin {

// The rows that reach a spilling step are parted as its right operand was,
// on the workers that make them (PartedRows), and handed to the one drain
// as frames: a partition's number and the bytes of a block of its keyed
// records (see spill_records.hpp), whose positions count from the start of
// the stretch that made them. The drain (LeftParts) only appends each
// frame to its partition's file behind a block header that says where the
// stretch's positions start: it neither splits nor hashes a row.
inline constexpr std::size_t kFrameHeader = 16;
inline void appendFrameHeader(std::string& out, std::size_t partition, std::uint64_t bytes) {
  appendNumber(out, partition, 8);
  appendNumber(out, bytes, 8);
}

// A consumer of the pipeline (see pipeline.hpp) that parts the rows of a
// segment for the spilling step that ends it, on the worker that runs a
// stretch: each row's payload goes to its partition's buffer with its
// position in the stretch and its key hash, and a buffer that passes its
// share of memory_plan::kPartedBytes goes to the sink as a frame. A worker's buffers
// hold at most a frame and a row each, whatever the stretch gives; what
// waits for the drain is bounded by the ordered executor, as every output
// is.
//
// startStretch() before each stretch, endStretch() after it: that hands
// over what is left and gives the stretch's row count, which the drain's
// LeftParts::endStretch() takes.
template <typename Sink>
class PartedRows {
 public:
  // `keyColumns` are the spilling step's left keys, positions in the
  // segment's result rows; `steps` the segment's.
  PartedRows(Sink& out, std::span<const JoinStep* const> steps, const KeptText& kept,
             std::span<const std::uint32_t> keyColumns, std::size_t partitions)
      : out_(out),
        steps_(steps),
        kept_(kept),
        keys_(keyColumns.begin(), keyColumns.end()),
        buffers_(std::max<std::size_t>(partitions, 1)),
        frame_(std::max(memory_plan::kPartedBytes / buffers_.size(), memory_plan::kLeastFrame)) {
    for (const std::uint32_t k : keys_) splitWidth_ = std::max<std::size_t>(splitWidth_, k + 1);
  }

  // Drops whatever a stretch that failed left.
  void startStretch() {
    for (std::string& buffer : buffers_) buffer.clear();
    position_ = 0;
  }

  std::uint64_t group(const LeftRow& left, const JoinStep* last, MatchRange matches) {
    const std::string_view leftText = textOf(left);
    // Where every key lies in the group's left row, one hash serves all
    // its rows.
    const bool oneHash = last == nullptr || splitWidth_ <= last->leftWidth();
    bool hashed = false;
    std::uint64_t hash = 0;
    auto put = [&](std::string_view keptText) {
      row_.assign(leftText);
      row_ += keptText;
      row_ += ',';
      if (!hashed) {
        values_.clear();
        splitFirstPieces(row_, splitWidth_, values_);
        hash = keyHashOf(values_, keys_);
        hashed = oneHash;
      }
      const std::size_t p = partitionOf(hash, buffers_.size());
      appendKeyedRecord(buffers_[p], position_++, hash, row_);
      if (buffers_[p].size() >= frame_) handOver(p);
    };
    if (last == nullptr) {
      put({});
      return 1;
    }
    std::uint64_t n = 0;
    for (const std::uint32_t r : matches) {
      put(kept_.of(r));
      ++n;
    }
    return n;
  }

  // Hands over every row still held; returns how many rows the stretch
  // gave.
  std::uint64_t endStretch() {
    for (std::size_t p = 0; p < buffers_.size(); ++p) {
      if (!buffers_[p].empty()) handOver(p);
    }
    return position_;
  }

 private:
  // The text of the row that every row of the group begins with, as
  // ResultRows makes it.
  std::string_view textOf(const LeftRow& left) { return leftRowText(left, steps_, text_); }

  void handOver(std::size_t p) {
    std::string& buffer = buffers_[p];
    header_.clear();
    appendFrameHeader(header_, p, buffer.size());
    out_.append(header_);
    out_.append(buffer);
    buffer.clear();
    // A buffer that took a long row gives its room back.
    if (buffer.capacity() > 2 * frame_) std::string().swap(buffer);
  }

  Sink& out_;
  std::span<const JoinStep* const> steps_;
  const KeptText& kept_;
  std::vector<std::uint32_t> keys_;
  std::size_t splitWidth_ = 0;  // values up to the last key
  std::vector<std::string> buffers_;
  std::size_t frame_;
  std::uint64_t position_ = 0;  // of the next row in the stretch
  std::string text_;            // the group's left row, where it is built
  std::string row_;             // the payload of the row being parted
  std::string header_;
  std::vector<std::string_view> values_;
};

// The left side of a spilling step, parted as its right operand is: the
// rows that reach the step, in blocks of keyed records (see
// spill_records.hpp), each row with its position in their order, that of
// a nested loop, and its key hash. A left row's matches are all in its
// partition's right rows. Runs on the drain: it appends the frames that
// PartedRows made, in the order of the stretches.
class LeftParts {
 public:
  LeftParts(std::size_t partitions, SpillStore& store);

  // Frames, in order, cut anywhere.
  void append(std::string_view bytes);
  // Ends the stretch whose frames came since the last call; it made `rows`
  // rows.
  void endStretch(std::uint64_t rows);
  void finish();

  std::size_t partitions() const { return files_.size(); }
  const SpillFile& file(std::size_t p) const { return *files_[p]; }
  std::uint64_t bytes(std::size_t p) const { return writers_.empty() ? sizes_[p] : writers_[p]->size(); }
  std::uint64_t rows() const { return base_; }

 private:
  std::vector<std::unique_ptr<SpillFile>> files_;
  std::vector<std::unique_ptr<SpillWriter>> writers_;
  std::vector<std::uint64_t> sizes_;
  std::string header_;  // a frame's header begun in one append and not yet ended
  std::string blockHeader_;
  std::size_t partition_ = 0;    // of the frame whose bytes are being appended
  std::uint64_t frameLeft_ = 0;  // its bytes still to come
  // Rows of the stretches ended: the position of the next stretch's first.
  std::uint64_t base_ = 0;
};

}  // namespace natjoin

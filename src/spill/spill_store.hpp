#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace natjoin {

// A file that a spilling step writes once, front to back, and then reads
// by offset. What it holds is the run's own, so it has no name that anyone
// else could open, where the platform allows (see spill/spill_files.hpp).
class SpillFile {
 public:
  virtual ~SpillFile() = default;
  // Appends every byte; throws Error when they cannot be written (a full
  // disk names the directory).
  virtual void write(std::string_view bytes) = 0;
  // Fills `into` from `offset` on, as far as the file goes; returns how
  // many bytes that is. Safe to call from several threads once writing is
  // over.
  virtual std::size_t readAt(std::uint64_t offset, std::span<char> into) const = 0;
};

// Where a run's spill files are made, and what went through them (for
// --explain). create() is safe to call from several threads at once.
class SpillStore {
 public:
  virtual ~SpillStore() = default;
  virtual std::unique_ptr<SpillFile> create() = 0;

  std::atomic<std::uint64_t> written{0};
  std::atomic<std::uint64_t> read{0};
};

// Spill files held in memory: for tests, and for a query over text held
// in memory, where a file would spare nothing.
class HeldSpills final : public SpillStore {
 public:
  std::unique_ptr<SpillFile> create() override { return std::make_unique<Held>(); }

 private:
  class Held final : public SpillFile {
   public:
    void write(std::string_view bytes) override { bytes_ += bytes; }
    std::size_t readAt(std::uint64_t offset, std::span<char> into) const override {
      if (offset >= bytes_.size()) return 0;
      const std::size_t n = std::min(into.size(), bytes_.size() - static_cast<std::size_t>(offset));
      std::memcpy(into.data(), bytes_.data() + offset, n);
      return n;
    }

   private:
    std::string bytes_;
  };
};

// Appends to a spill file through a buffer, and counts what it wrote.
class SpillWriter {
 public:
  SpillWriter(SpillFile& file, SpillStore& store, std::size_t bufferSize = std::size_t{64} << 10)
      : file_(file), store_(store), capacity_(bufferSize) {
    buffer_.reserve(capacity_);
  }
  SpillWriter(const SpillWriter&) = delete;
  SpillWriter& operator=(const SpillWriter&) = delete;

  void append(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > capacity_) flush();
    if (bytes.size() >= capacity_) {
      put(bytes);
      return;
    }
    buffer_ += bytes;
  }
  void flush() {
    put(buffer_);
    buffer_.clear();
  }
  // Bytes appended so far.
  std::uint64_t size() const { return done_ + buffer_.size(); }

 private:
  void put(std::string_view bytes) {
    if (bytes.empty()) return;
    file_.write(bytes);
    done_ += bytes.size();
    store_.written.fetch_add(bytes.size(), std::memory_order_relaxed);
  }

  SpillFile& file_;
  SpillStore& store_;
  std::size_t capacity_;
  std::string buffer_;
  std::uint64_t done_ = 0;
};

// Reads a stretch [begin, end) of a spill file front to back, a buffer at
// a time: records of a partition or a run.
class SpillReader {
 public:
  SpillReader(const SpillFile& file, SpillStore& store, std::uint64_t begin, std::uint64_t end,
              std::size_t bufferSize)
      : file_(&file), store_(&store), at_(begin), end_(end), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

  // The next `n` bytes, whole, valid until the next call; empty at the end.
  // A record longer than the buffer grows it.
  std::string_view take(std::size_t n) {
    if (pos_ + n > filled_) refill(n);
    if (pos_ + n > filled_) return {};
    const std::string_view taken(buffer_.data() + pos_, n);
    pos_ += n;
    return taken;
  }
  // Up to `n` of the next bytes, at least one unless at the end, valid
  // until the next call: a record streamed through the buffer in pieces,
  // which never grows it.
  std::string_view takeSome(std::size_t n) {
    if (pos_ == filled_) refill(1);
    const std::string_view taken(buffer_.data() + pos_, std::min(n, filled_ - pos_));
    pos_ += taken.size();
    return taken;
  }
  bool atEnd() const { return pos_ == filled_ && at_ == end_; }

 private:
  void refill(std::size_t n);

  const SpillFile* file_;
  SpillStore* store_;
  std::uint64_t at_;   // the next byte of the file to read
  std::uint64_t end_;  // the end of the stretch
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

}  // namespace natjoin

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/byte_source.hpp"

namespace natjoin {

// An input made of pieces laid end to end: text held here, and stretches
// of other sources, read where they lie (and mapped from there when a
// stretch of the input lies within one of them). The sources must outlive
// it; once made, it only reads.
class JoinedSource final : public ByteSource {
 public:
  // A piece: `text` when source is null, else `size` bytes of `source`
  // from `offset` on; and its value lines where they are known (rowsFrom()
  // gives them at the piece's start), `end` counted from that start.
  struct Piece {
    std::string text;
    const ByteSource* source = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::optional<RowLines> rows;
  };
  explicit JoinedSource(std::vector<Piece> pieces);

  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<char> into) const override;
  std::shared_ptr<const char> mapped(std::uint64_t offset, std::size_t size) const override;
  const RowLines* rowsFrom(std::uint64_t offset) const override;

 private:
  // The piece that holds byte `offset` of the input (offset < size()).
  std::size_t pieceAt(std::uint64_t offset) const;

  std::vector<Piece> pieces_;
  std::vector<std::uint64_t> starts_;  // of each piece in the input
  std::uint64_t size_ = 0;
};

}  // namespace natjoin

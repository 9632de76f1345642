/*
 * Presents the pieces as one input through a table of running starts, built once by the
 * constructor. Reads, mappings and row lookups find their piece by binary search in that table,
 * then turn the offset into one within the piece and, for a stretch of another source, within that
 * source.
 */
#include "format/joined_source.hpp"

#include <algorithm>
#include <cstring>

namespace natjoin {

JoinedSource::JoinedSource(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {
  for (Piece& piece : pieces_) {
    if (piece.source == nullptr) piece.size = piece.text.size();
    // Turns an end counted from the piece into one counted from the whole input, so it must come
    // before size_ grows by this piece.
    if (piece.rows) piece.rows->end += size_;
    starts_.push_back(size_);
    size_ += piece.size;
  }
}

// Pieces of no bytes hold no offset: the last piece that begins at or
// before an offset is one that holds it.
std::size_t JoinedSource::pieceAt(std::uint64_t offset) const {
  // With sizes 5, 0 and 4 the starts are 0, 5, 5, and offset 5 gives piece 2, past the empty one.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

std::size_t JoinedSource::readAt(std::uint64_t offset, std::span<char> into) const {
  std::size_t done = 0;
  while (done < into.size() && offset < size_) {
    const std::size_t p = pieceAt(offset);
    const Piece& piece = pieces_[p];
    const std::uint64_t within = offset - starts_[p];
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size - within, into.size() - done));
    if (piece.source == nullptr) {
      std::memcpy(into.data() + done, piece.text.data() + within, n);
    } else {
      std::size_t got = 0;
      while (got < n) {
        const std::size_t r =
            piece.source->readAt(piece.offset + within + got, into.subspan(done + got, n - got));
        // A source that gives no more bytes ends the read short; looping on would never finish.
        if (r == 0) return done + got;
        got += r;
      }
    }
    done += n;
    offset += n;
  }
  return done;
}

std::shared_ptr<const char> JoinedSource::mapped(std::uint64_t offset, std::size_t size) const {
  // Compared by subtraction, since offset + size could overflow.
  if (size == 0 || offset >= size_ || size > size_ - offset) return nullptr;
  const std::size_t p = pieceAt(offset);
  const Piece& piece = pieces_[p];
  const std::uint64_t within = offset - starts_[p];
  if (piece.source == nullptr || within + size > piece.size) return nullptr;
  return piece.source->mapped(piece.offset + within, size);
}

const RowLines* JoinedSource::rowsFrom(std::uint64_t offset) const {
  if (offset >= size_) return nullptr;
  const std::size_t p = pieceAt(offset);
  if (starts_[p] != offset || !pieces_[p].rows) return nullptr;
  return &*pieces_[p].rows;
}

}  // namespace natjoin

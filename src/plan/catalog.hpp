#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/block.hpp"
#include "format/byte_source.hpp"
#include "format/stream_lines.hpp"
#include "join/large_allocator.hpp"

namespace natjoin {

// The input's blocks, found by one scan of it: the query line, the line end
// of what follows the input, and every table block, in file order. A block
// is held (its body in memory) when the input is, or once hold() has read
// it; the first table is never held, and is read a chunk at a time. Blocks
// stay where they are: a query points into them.
class Catalog {
 public:
  // Reads the input's lines a buffer at a time, unless it is held, and
  // keeps the query line and the headers; marks a line start in every
  // rowMarkEvery bytes of rows (TableBlock::rowMarks). `file` names the
  // input in errors; the input must outlive the catalog.
  Catalog(std::string file, const ByteSource& input, std::uint64_t rowMarkEvery = kRowMarkEvery);
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  std::string_view queryLine() const { return queryLine_; }
  const ByteSource& input() const { return input_; }
  // That of the input's first line.
  std::string_view lineEnd() const { return lineEnd_; }
  const std::vector<TableBlock>& blocks() const { return blocks_; }

  // Reads the bodies of these blocks (of this catalog) into memory, on
  // `threads` threads, where they are not held already; `probes` is about
  // how many probes each one's rows will meet. Throws Error when the input
  // reads back shorter than it was scanned: it has changed.
  void hold(std::span<const TableBlock* const> blocks, unsigned threads, std::uint64_t probes);

 private:
  std::string file_;
  const ByteSource& input_;
  std::string_view lineEnd_ = "\n";
  std::string_view queryLine_;
  // Lines copied out of an input that is not held (the query line, headers).
  LineArena keptLines_;
  // Freed the way LargeAllocator gave them: a held body may be large.
  struct LargeFree {
    std::size_t size;
    void operator()(char* p) const { LargeAllocator<char>().deallocate(p, size); }
  };
  std::vector<std::unique_ptr<char[], LargeFree>> heldBodies_;
  // Bodies mapped where they lie in the input file.
  std::vector<std::shared_ptr<const char>> mappedBodies_;
  std::vector<TableBlock> blocks_;
};

}  // namespace natjoin

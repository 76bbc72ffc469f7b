// Bytes read at any offset: from memory, a window of a source, or a source
// front to back in pieces.
#include "belldb/byte_source.h"

#include <algorithm>
#include <vector>

namespace belldb {

// Each source made here is a size and a closure, so making one reads nothing; bytes move when its
// `read` is called. Window stacks on another source's closure, and ReadInPieces drives a source
// through one reused buffer. None of them checks bounds.
ByteSource MemorySource(std::span<const std::uint8_t> bytes) {
  return {bytes.size(),
          [bytes](std::uint64_t offset, std::span<std::uint8_t> into) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        into.size(), into.begin());
            return true;
          }};
}

ByteSource Window(const ByteSource& source, std::uint64_t offset,
                  std::uint64_t length) {
  // Holds a copy of the function, not of `source`: at offset 10, a read at 3 asks it for 13.
  return {length, [read = source.read, offset](std::uint64_t at,
                                               std::span<std::uint8_t> into) {
            return read(offset + at, into);
          }};
}

bool ReadInPieces(const ByteSource& source, std::size_t piece_size,
                  const PieceTaker& take) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(
      std::min<std::uint64_t>(piece_size, source.size)));
  for (std::uint64_t at = 0; at < source.size;) {
    // Ten bytes in pieces of 4 come as 4, 4 and 2.
    const auto piece = std::span(buffer).first(static_cast<std::size_t>(
        std::min<std::uint64_t>(piece_size, source.size - at)));
    if (!source.read(at, piece)) return false;
    at += piece.size();
    // A taker that stops early is no failure: the result is still true.
    if (!take(piece, at == source.size)) break;
  }
  return true;
}

}  // namespace belldb

// Bytes read at any offset without holding them all: bytes already in
// memory, or whatever a program gives (a file read through a small buffer).
#ifndef TUNEPAK_BELLDB_BYTE_SOURCE_H_
#define TUNEPAK_BELLDB_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace belldb {

// `size` bytes, of which `read` fills `into` with those at `offset`, asked
// only within the size; false when they cannot be read.
struct ByteSource {
  std::uint64_t size = 0;
  std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)> read;
};

ByteSource MemorySource(std::span<const std::uint8_t> bytes);

// The `length` bytes of `source` from `offset`, which lie within it.
ByteSource Window(const ByteSource& source, std::uint64_t offset,
                  std::uint64_t length);

// Reads `source` front to back in pieces of at most `piece_size` bytes, and
// hands each to `take`, with `last` for the final one (an empty source has
// none), until `take` returns false. False when a piece cannot be read.
using PieceTaker =
    std::function<bool(std::span<const std::uint8_t> piece, bool last)>;
bool ReadInPieces(const ByteSource& source, std::size_t piece_size,
                  const PieceTaker& take);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTE_SOURCE_H_

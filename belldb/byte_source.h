// Bytes read at any offset without holding them all: a file read through a
// small buffer, or bytes already in memory, as the reader and the look take.
#ifndef TUNEPAK_BELLDB_BYTE_SOURCE_H_
#define TUNEPAK_BELLDB_BYTE_SOURCE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "belldb/file_io.h"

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

// A file of `size` bytes as measured, read through a buffer of 64 KiB, so
// that the many small reads of heads and fields take few system calls. A
// read that fails, or finds the file shorter than measured, marks it
// `failed`, and all reads after it fail too: what was read of a file that
// shrank is not taken for the rest of it.
struct FileReader {
  FileHandle file;
  std::uint64_t size;
  bool failed = false;
  std::string failure_reason = {};  // why, once failed (see FailureReason)
  std::vector<std::uint8_t> buffer = {};
  std::uint64_t buffer_offset = 0;  // of the bytes in `buffer`
};

ByteSource SourceOf(FileReader& reader);

// True when the file holds no byte after its measured size and measures so
// still: one that grew or shrank while it was read, or one whose size tells
// nothing (as files in /proc), is unreadable.
bool EndsWhereMeasured(FileReader& reader);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTE_SOURCE_H_

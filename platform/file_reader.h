// A file as a source of bytes at any offset, read through a small buffer, so
// that the reader and the look at a sound read only what they look at.
#ifndef TUNEPAK_PLATFORM_FILE_READER_H_
#define TUNEPAK_PLATFORM_FILE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "belldb/belldb.h"
#include "platform/files.h"

namespace platform {

// A file of `size` bytes as measured, read through a buffer of 64 KiB, so
// that the many small reads of heads and fields take few system calls. A
// read that fails, or finds the file shorter than measured, marks it
// `failed`, and all reads after it fail too: what was read of a file that
// shrank is not taken for the rest of it. The file closes with the reader.
struct FileReader {
  File file;
  std::uint64_t size;
  bool failed = false;
  std::string failure_reason = {};  // why, once failed (see FailureReason)
  std::vector<std::uint8_t> buffer = {};
  std::uint64_t buffer_offset = 0;  // of the bytes in `buffer`
};

belldb::ByteSource SourceOf(FileReader& reader);

// True when the file holds no byte after its measured size and measures so
// still: one that grew or shrank while it was read, or one whose size tells
// nothing (as files in /proc), is unreadable.
bool EndsWhereMeasured(FileReader& reader);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_FILE_READER_H_

// Where a CVD file's bytes go, a piece at a time: an open file, or memory,
// as the tests and the page take them.
#ifndef TUNEPAK_BELLDB_BYTE_SINK_H_
#define TUNEPAK_BELLDB_BYTE_SINK_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "belldb/file_io.h"

namespace belldb {

// `write` takes all of `bytes`, in one write of their exact count, or
// returns false with `*reason` telling why.
struct ByteSink {
  std::function<bool(std::span<const std::uint8_t> bytes, std::string* reason)>
      write;
};

// The file open as `file`, each piece written whole at its position; the
// reason of a failure is the system's (see FailureReason).
ByteSink FileSink(FileHandle file);

// Appends every piece to `bytes`, which must outlive the sink.
ByteSink MemorySink(std::vector<std::uint8_t>& bytes);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTE_SINK_H_

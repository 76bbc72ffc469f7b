// Writing the CVD file: each piece is one write of an exact byte count, and a
// write that does not complete ends the run with "File write error!" and the
// reason.
#ifndef TUNEPAK_BELLDB_OUTPUT_H_
#define TUNEPAK_BELLDB_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "belldb/console.h"
#include "belldb/file_io.h"

namespace belldb {

// The file written, and its name as the user gave it, for messages.
struct OutputFile {
  FileHandle handle = 0;
  std::string_view name;
};

inline void WriteOrFail(const OutputFile& out,
                        std::span<const std::uint8_t> bytes) {
  if (!WriteExact(out.handle, bytes.data(), bytes.size())) {
    FailBecause(kWriteErrorMessage, out.name, FailureReason());
  }
}

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_OUTPUT_H_

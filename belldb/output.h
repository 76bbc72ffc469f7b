// Writing the CVD file: each piece is one write of an exact byte count, and a
// write that does not complete ends the run with "File write error!".
#ifndef TUNEPAK_BELLDB_OUTPUT_H_
#define TUNEPAK_BELLDB_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "belldb/console.h"
#include "belldb/file_io.h"

namespace belldb {

inline void WriteOrFail(FileHandle out, std::span<const std::uint8_t> bytes) {
  if (!WriteExact(out, bytes.data(), bytes.size())) Fail(kWriteErrorMessage);
}

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_OUTPUT_H_

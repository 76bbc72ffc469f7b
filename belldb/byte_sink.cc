// The sinks that CVD files are written to.
#include "belldb/byte_sink.h"

namespace belldb {

ByteSink FileSink(FileHandle file) {
  return {[file](std::span<const std::uint8_t> bytes, std::string* reason) {
    if (WriteExact(file, bytes.data(), bytes.size())) return true;
    *reason = FailureReason();
    return false;
  }};
}

ByteSink MemorySink(std::vector<std::uint8_t>& bytes) {
  return {[&bytes](std::span<const std::uint8_t> piece, std::string*) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }};
}

}  // namespace belldb

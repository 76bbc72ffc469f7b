// The sink of bytes in memory.
#include "belldb/byte_sink.h"

namespace belldb {

ByteSink MemorySink(std::vector<std::uint8_t>& bytes) {
  return {[&bytes](std::span<const std::uint8_t> piece, std::string*) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }};
}

}  // namespace belldb

// The buffers that a file's data are read into, on Windows: the C library's
// memory, of any size that the address space may hold.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/buffers.h"

namespace platform {

std::uint8_t* TakeBuffer(std::uint64_t size) {
  if (std::cmp_greater(size, std::numeric_limits<std::size_t>::max())) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(
      std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
}

void ReleaseBuffer(std::uint8_t* buffer) { std::free(buffer); }

}  // namespace platform

// The buffers that a file's data are read into, on POSIX: a large one is
// placed so that the system may back it with large pages.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "platform/buffers.h"

namespace platform {
namespace {

// Fresh memory is faulted in a page at a time on first touch: a 4 KiB page
// costs about 2 us, a 2 MiB large page about as much as forty small ones.
// From a few hundred KiB on, large pages are cheaper even when the last one
// is mostly unused, and the unused part is at most one large page.
constexpr std::size_t kLargePageSize = std::size_t{2} << 20;
constexpr std::size_t kLargeBufferThreshold = kLargePageSize / 8;

}  // namespace

std::uint8_t* TakeBuffer(std::uint64_t size) {
  // Leaves room to round up to whole large pages without wrapping around.
  constexpr std::size_t kMaxSize =
      std::numeric_limits<std::size_t>::max() - kLargePageSize;
  if (std::cmp_greater(size, kMaxSize)) return nullptr;
  if (size < kLargeBufferThreshold) {
    return static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  }
  const std::size_t whole_pages =
      (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  void* buffer = nullptr;
  if (posix_memalign(&buffer, kLargePageSize, whole_pages) != 0) {
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  madvise(buffer, whole_pages, MADV_HUGEPAGE);  // a refusal costs speed only
#endif
  return static_cast<std::uint8_t*>(buffer);
}

void ReleaseBuffer(std::uint8_t* buffer) { std::free(buffer); }

}  // namespace platform

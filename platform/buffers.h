// The memory that a file's data are read into whole: a large buffer placed
// so that the system may back it with large pages.
#ifndef TUNEPAK_PLATFORM_BUFFERS_H_
#define TUNEPAK_PLATFORM_BUFFERS_H_

#include <cstdint>
#include <memory>

namespace platform {

// A buffer that holds `size` bytes of a file's data, or null when it cannot
// be had; release it with ReleaseBuffer. A large buffer is placed so that the
// system may back it with large pages: faulting in a fresh buffer a small
// page at a time costs about as much as copying the data through it.
std::uint8_t* TakeBuffer(std::uint64_t size);
void ReleaseBuffer(std::uint8_t* buffer);

// A buffer of TakeBuffer's, released when it goes.
struct ReleasesBuffer {
  void operator()(std::uint8_t* buffer) const { ReleaseBuffer(buffer); }
};
using Buffer = std::unique_ptr<std::uint8_t[], ReleasesBuffer>;

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_BUFFERS_H_

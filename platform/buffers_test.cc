// Unit tests of the buffers that hold a whole field: every byte of one is
// there to use, and a size that no buffer can hold is refused.
#include "platform/buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace platform {
namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

// Small buffers and large ones, which are taken in whole large pages, on
// either side of where one kind gives way to the other and of a page's end.
// Under the address sanitizer, a buffer short of its size fails the fill.
TEST(TakeBufferTest, HoldsEveryByteOfItsSize) {
  for (const std::uint64_t size :
       {std::uint64_t{0}, std::uint64_t{1}, 256 * kKiB - 1, 256 * kKiB,
        2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1}) {
    SCOPED_TRACE(size);
    std::uint8_t* const buffer = TakeBuffer(size);
    ASSERT_NE(buffer, nullptr);
    std::memset(buffer, 0xa5, size);
    ReleaseBuffer(buffer);
  }
}

// Sizes that rounding up to whole pages would wrap around to a small buffer.
TEST(TakeBufferTest, RefusesSizesThatNoBufferCanHold) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  for (const std::uint64_t size : {std::uint64_t{kMax}, std::uint64_t{kMax - 1},
                                   std::numeric_limits<std::uint64_t>::max()}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(TakeBuffer(size), nullptr);
  }
}

}  // namespace
}  // namespace platform

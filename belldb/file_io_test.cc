// Unit tests of the buffers that hold a whole field: every byte of one is
// there to use, and a size that no buffer can hold is refused; and of the
// reasons given for failed calls.
#include "belldb/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "belldb/test_support.h"

namespace belldb {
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

// The reason is taken where a call fails, and stays until another fails:
// neither a call that succeeds nor a write to a standard stream changes it.
TEST(FailureReasonTest, TellsWhyTheLastFailingCallFailed) {
  const ScratchFile file("MMMD");
  const std::string missing = std::string(file.path()) + ".missing";
  EXPECT_FALSE(OpenInputFile(missing.c_str()));
#ifdef _WIN32
  const std::string not_there = SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
  const std::string not_there = SystemErrorText(ENOENT);
#endif
  EXPECT_EQ(FailureReason(), not_there);
  const std::optional<InputFile> input = OpenInputFile(file.path());
  ASSERT_TRUE(input);
  WriteToStandardStream(StandardStream::kError, "");
  EXPECT_EQ(FailureReason(), not_there);

  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(OpenInputFile(folder.c_str()));
  EXPECT_EQ(FailureReason(), kIsFolderReason);

  char bytes[8];
  EXPECT_FALSE(ReadExact(input->handle, bytes, 5));
  EXPECT_EQ(FailureReason(), kEndedEarlyReason);
  ASSERT_EQ(ReadAt(input->handle, 0, bytes, 8), 4u);
  EXPECT_EQ(FailureReason(), kEndedEarlyReason);
  EXPECT_TRUE(CloseFile(input->handle));

  const std::optional<InputFile> again = OpenInputFile(file.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(ReadExact(again->handle, bytes, 3));
  EXPECT_FALSE(IsAtEnd(again->handle));
  EXPECT_EQ(FailureReason(), kHoldsMoreReason);
  EXPECT_TRUE(CloseFile(again->handle));
}

// The system's words, on one line, without the full stop and line end that
// Windows puts after them.
TEST(SystemErrorTextTest, GivesOneLineOfWords) {
#ifdef _WIN32
  // Not found, denied, held by another program, a full disk.
  const std::uint32_t kCodes[] = {2, 5, 32, 112};
#else
  const std::uint32_t kCodes[] = {ENOENT, EACCES, ENOSPC, EFBIG};
#endif
  for (const std::uint32_t code : kCodes) {
    SCOPED_TRACE(code);
    const std::string text = SystemErrorText(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
    EXPECT_EQ(text.find("error "), std::string::npos);
  }
#ifndef _WIN32
  // glibc's words, which the messages show.
  EXPECT_EQ(SystemErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
  EXPECT_EQ(SystemErrorText(EFBIG), "File too large");
#endif
}

}  // namespace
}  // namespace belldb

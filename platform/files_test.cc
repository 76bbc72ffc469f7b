// Unit tests of open files as handles: closed once, when they go or when
// closed, by whichever object holds them last, and never when borrowed.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "platform/scratch_file.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace platform {
namespace {

// Whether the system still holds `handle` open.
bool IsOpen(NativeHandle handle) {
#ifdef _WIN32
  DWORD flags;
  return GetHandleInformation(handle, &flags) != 0;
#else
  return fcntl(handle, F_GETFD) != -1;
#endif
}

File Opened(const ScratchFile& file) {
  std::optional<InputFile> opened = OpenInputFile(file.path());
  EXPECT_TRUE(opened);
  return opened ? std::move(opened->file) : File();
}

TEST(FileTest, IsClosedByTheLastThatHoldsIt) {
  const ScratchFile scratch("MMMD");
  File first = Opened(scratch);
  const NativeHandle handle = first.native();
  {
    File moved = std::move(first);
    EXPECT_FALSE(first.is_open());
    ASSERT_TRUE(moved.is_open());
    EXPECT_TRUE(IsOpen(handle));
  }
  EXPECT_FALSE(IsOpen(handle));
}

// Closed, a file lets go of its handle, which the system may give the next
// file that opens: that one stays open when the first goes.
TEST(FileTest, ClosedOnceItIsNeverClosedAgain) {
  const ScratchFile scratch("MMMD");
  std::optional<File> closed(Opened(scratch));
  EXPECT_TRUE(closed->Close());
  EXPECT_FALSE(closed->is_open());
  EXPECT_TRUE(closed->Close());
  const File next = Opened(scratch);
  closed.reset();
  EXPECT_TRUE(IsOpen(next.native()));
}

TEST(FileTest, ABorrowedFileIsLeftOpen) {
  const ScratchFile scratch("MMMD");
  const File owner = Opened(scratch);
  {
    File borrowed = File::Borrowed(owner.native());
    EXPECT_TRUE(borrowed.is_open());
    EXPECT_TRUE(borrowed.Close());
  }
  { const File borrowed = File::Borrowed(owner.native()); }
  EXPECT_TRUE(IsOpen(owner.native()));
}

}  // namespace
}  // namespace platform

// Unit tests of the reasons given for failed calls: taken where a call
// fails, kept until another fails, and the system's words on one line.
#include "platform/reasons.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/scratch_file.h"
#include "platform/streams.h"

namespace platform {
namespace {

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
  std::optional<InputFile> input = OpenInputFile(file.path());
  ASSERT_TRUE(input);
  WriteToStandardStream(StandardStream::kError, "");
  EXPECT_EQ(FailureReason(), not_there);

  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(OpenInputFile(folder.c_str()));
  EXPECT_EQ(FailureReason(), kIsFolderReason);

  char bytes[8];
  EXPECT_FALSE(ReadExact(input->file, bytes, 5));
  EXPECT_EQ(FailureReason(), kEndedEarlyReason);
  ASSERT_EQ(ReadAt(input->file, 0, bytes, 8), 4u);
  EXPECT_EQ(FailureReason(), kEndedEarlyReason);
  EXPECT_TRUE(input->file.Close());

  std::optional<InputFile> again = OpenInputFile(file.path());
  ASSERT_TRUE(again);
  EXPECT_TRUE(ReadExact(again->file, bytes, 3));
  EXPECT_FALSE(IsAtEnd(again->file));
  EXPECT_EQ(FailureReason(), kHoldsMoreReason);
  EXPECT_TRUE(again->file.Close());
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
}  // namespace platform

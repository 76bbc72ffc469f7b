// Unit tests of an open file as the writer's sink: a write that the system
// refuses says why in the system's words, and leaves the file as it was.
#include "platform/file_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/reasons.h"
#include "platform/scratch_file.h"

namespace platform {
namespace {

// The system's reason for a write to a file open only for reading.
#ifdef _WIN32
constexpr std::uint32_t kNotOpenForWriting = 5;  // ERROR_ACCESS_DENIED
#else
constexpr std::uint32_t kNotOpenForWriting = EBADF;
#endif

TEST(FileSinkTest, AWriteThatTheSystemRefusesSaysWhy) {
  // A file open only for reading cannot take a CVD file.
  const ScratchFile file;
  std::optional<InputFile> read_only = OpenInputFile(file.path());
  ASSERT_TRUE(read_only);
  std::vector<std::uint8_t> mmf = {'M', 'M', 'M', 'D'};
  belldb::MemoryInput input(mmf);
  belldb::RecordInputs inputs{&input};
  belldb::BellRecord record;
  record.AlmDataLen = 4;
  const std::optional<belldb::WriteFailure> failure = belldb::WriteDatabase(
      record, FileSink(read_only->file), inputs, [](belldb::WriteStep) {});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, belldb::WriteFailure::Kind::kWrite);
  EXPECT_EQ(failure->reason, SystemErrorText(kNotOpenForWriting));
  EXPECT_EQ(file.Read(), "");
}

}  // namespace
}  // namespace platform

// Unit tests of the database header: the fixed bytes of the name and the
// property table, and a failed write ending the run.
#include "belldb/header.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "belldb/test_support.h"
#include "platform/file_sink.h"
#include "platform/files.h"
#include "platform/reasons.h"
#include "platform/scratch_file.h"

namespace belldb {
namespace {

using platform::CloseFile;
using platform::FileHandle;
using platform::FileSink;
using platform::OpenInputFile;
using platform::ScratchFile;
using platform::SystemErrorText;

TEST(WriteHeaderTest, WritesTheFixed259Bytes) {
  std::vector<std::uint8_t> written;
  std::string reason;
  ASSERT_TRUE(WriteHeader(MemorySink(written), &reason));

  EXPECT_EQ(std::string(written.begin(), written.end()),
            FromHex(
                // "^^MYBELL_DB" in 20 bytes, then the property count 10.
                "5e 5e 4d 59 42 45 4c 4c 5f 44 42 00 00 00 00 00 00 00 00 00"
                "0a 00 00 00"
                // Id, name in 21 bytes, type.
                "00 41 6c 6d 49 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "01 41 6c 6d 4f 75 74 50 75 74 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "02 49 73 53 79 73 74 65 6d 44 61 74 61 00 00 00 00 00 00 00"
                "00 00 00"
                "03 41 6c 6d 46 6f 72 6d 61 74 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "04 41 6c 6d 4e 61 6d 65 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 02"
                "05 43 6f 6e 74 49 44 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "06 47 72 70 4f 72 64 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 00"
                "07 41 6c 6d 4d 65 6d 6f 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 02"
                "08 41 6c 6d 44 61 74 61 4c 65 6e 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "1e 41 6c 6d 44 61 74 61 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 03"
                // The constant byte 4 and the record count 1.
                "04 01 00 00 00"));
}

// The system's reason for a write to a file open only for reading.
#ifdef _WIN32
constexpr std::uint32_t kNotOpenForWriting = 5;  // ERROR_ACCESS_DENIED
#else
constexpr std::uint32_t kNotOpenForWriting = EBADF;
#endif

TEST(WriteHeaderTest, AFailedWriteSaysWhyAndWritesNoMore) {
  // A file open only for reading cannot take the header.
  const ScratchFile file;
  const FileHandle read_only = OpenInputFile(file.path())->handle;
  std::string reason;
  EXPECT_FALSE(WriteHeader(FileSink(read_only), &reason));
  EXPECT_EQ(reason, SystemErrorText(kNotOpenForWriting));
  EXPECT_EQ(file.Read(), "");
  CloseFile(read_only);

  // A sink that takes the first two pieces only.
  int taken = 0;
  const ByteSink two_pieces{
      [&taken](std::span<const std::uint8_t>, std::string* why) {
        if (taken == 2) *why = "full";
        return taken++ < 2;
      }};
  EXPECT_FALSE(WriteHeader(two_pieces, &reason));
  EXPECT_EQ(reason, "full");
  EXPECT_EQ(taken, 3);
}

}  // namespace
}  // namespace belldb

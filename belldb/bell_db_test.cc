// Unit tests of the writer: each field's head and data as bytes, and a
// source that holds more or fewer bytes than measured ending the run.
#include "belldb/bell_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "belldb/file_io.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

TEST(WriteFieldTest, WritesIdTypeLittleEndianLengthAndData) {
  const struct {
    const PropertyDef& property;
    std::string data;
    std::string expected;
  } kCases[] = {
      {kIsSystemData, FromHex("02 00"), FromHex("02 00 02000000 0200")},
      {kAlmOutPut, FromHex("10 00 00 00"), FromHex("01 01 04000000 10000000")},
      {kGrpOrd, FromHex("00 00 00 00"), FromHex("06 00 04000000 00000000")},
      {kAlmName, std::string("Bell", 5), FromHex("04 02 05000000 42656c6c00")},
      {kAlmData, "", FromHex("1e 03 00000000")},
      {kAlmData, std::string(300, 'x'),
       FromHex("1e 03 2c010000") + std::string(300, 'x')},
  };
  for (const auto& c : kCases) {
    const ScratchFile file;
    const FileHandle out = *OpenDestination(file.path())->existing;
    WriteField({out, "x.cvd"}, c.property, AsBytes(c.data));
    ASSERT_TRUE(CloseFile(out));
    EXPECT_EQ(file.Read(), c.expected) << c.property.name;
  }
}

// Read ahead, the inputs are what was read then: a file written in place
// gets them, whatever becomes of the files meanwhile.
TEST(ReadAheadTest, GivesTheBytesReadBeforeTheWrite) {
  const ScratchFile mmf("MMMD");
  const ScratchFile memo("hi");
  const ScratchFile cvd;
  BellRecord record;
  record.AlmDataLen = 4;
  RecordInputs inputs{*OpenInputFile(mmf.path()), OpenInputFile(memo.path())};
  ReadAhead(inputs, {"memo.txt", "x.cvd", "x.mmf"});
  std::filesystem::resize_file(mmf.path(), 0);
  std::filesystem::resize_file(memo.path(), 0);
  const FileHandle out = *OpenDestination(cvd.path())->existing;
  WriteDatabase(record, out, inputs, {"memo.txt", "x.cvd", "x.mmf"});
  ASSERT_TRUE(CloseFile(out));
  CloseFile(inputs.mmf.handle);
  CloseFile(inputs.memo->handle);
  EXPECT_TRUE(cvd.Read().ends_with(FromHex("07 02 03000000") + "hi" +
                                   std::string(1, '\0') +
                                   FromHex("1e 03 04000000") + "MMMD"));
}

// A source that holds other than the bytes that were measured: the field's
// head is out, its data never follow, and the run ends, naming the file and
// saying what it held.
class MismatchedReadTest : public testing::Test {
 protected:
  BellRecord record_;
  const ScratchFile mmf_{"MMMD"};
  const ScratchFile memo_{"hi"};
  const ScratchFile cvd_;
};

// The four bytes of the sound file measured as more, and as fewer: as a file
// that grew since it was measured, or one in /proc.
TEST_F(MismatchedReadTest, OfTheSoundDataFails) {
  const struct {
    std::uint32_t measured;
    std::string_view reason;
  } kCases[] = {{5, kEndedEarlyReason}, {3, kHoldsMoreReason}};
  for (const auto& [measured, reason] : kCases) {
    SCOPED_TRACE(measured);
    record_.AlmDataLen = measured;
    const ScratchFile cvd;
    std::string error;
    const std::string printed = OutputOfFailingRun(
        [&] {
          RecordInputs inputs{*OpenInputFile(mmf_.path()), std::nullopt};
          WriteDatabase(record_, *OpenDestination(cvd.path())->existing, inputs,
                        {"memo.txt", "x.cvd", "x.mmf"});
        },
        &error);
    EXPECT_EQ(printed,
              "\nWrite Header...\nWrite Data...\nRead Data...x.mmf"
              "\nFile read error!.");
    EXPECT_EQ(error, "tunepak: x.mmf: " + std::string(reason) + "\n");
    EXPECT_TRUE(
        cvd.Read().ends_with(FromHex("1e 03") + LittleEndian32(measured)));
  }
}

TEST_F(MismatchedReadTest, OfTheMemoFails) {
  record_.AlmDataLen = 4;
  std::string error;
  const std::string printed = OutputOfFailingRun(
      [&] {
        RecordInputs inputs{*OpenInputFile(mmf_.path()),
                            OpenInputFile(memo_.path())};
        inputs.memo->length = 3;
        WriteDatabase(record_, *OpenDestination(cvd_.path())->existing, inputs,
                      {"memo.txt", "x.cvd", "x.mmf"});
      },
      &error);
  EXPECT_EQ(printed,
            "\nWrite Header...\nWrite Data...\nRead Memo...memo.txt"
            "\nFile read error!.");
  EXPECT_EQ(error,
            "tunepak: memo.txt: " + std::string(kEndedEarlyReason) + "\n");
  EXPECT_TRUE(cvd_.Read().ends_with(FromHex("07 02 04000000")));
}

}  // namespace
}  // namespace belldb

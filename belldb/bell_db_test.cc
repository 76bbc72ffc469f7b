// Unit tests of the writer: each field's head and data as bytes, the steps
// told as they come, and a source or a sink that fails giving back what
// failed, in the same process, which may write again.
#include "belldb/bell_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "belldb/belldb.h"
#include "belldb/test_support.h"
#include "platform/files.h"
#include "platform/reasons.h"
#include "platform/scratch_file.h"

namespace belldb {
namespace {

using platform::CloseFile;
using platform::kEndedEarlyReason;
using platform::kHoldsMoreReason;
using platform::OpenInputFile;
using platform::ScratchFile;

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// A sink that takes `pieces` pieces, then fails.
ByteSink FailingAfter(int pieces, std::vector<std::uint8_t>& taken) {
  return {
      [pieces, &taken, written = MemorySink(taken)](
          std::span<const std::uint8_t> bytes, std::string* reason) mutable {
        if (pieces-- > 0) return written.write(bytes, reason);
        *reason = "the sink is full";
        return false;
      }};
}

// Records the steps told.
struct Steps {
  std::vector<WriteStep> told;
  Progress Tell() {
    return [this](WriteStep step) { told.push_back(step); };
  }
};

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
    std::vector<std::uint8_t> written;
    std::string reason;
    ASSERT_TRUE(
        WriteField(MemorySink(written), c.property, AsBytes(c.data), &reason));
    EXPECT_EQ(AsText(written), c.expected) << c.property.name;
  }
}

// Called again and again in one process: a whole file that the reader
// takes, then one that a sink stops at each of its pieces in turn, then a
// whole one again.
TEST(WriteDatabaseTest, WritesWholeOrSaysWhatFailedAndCanWriteAgain) {
  const ScratchFile mmf("MMMD");
  const ScratchFile memo("hi");
  BellRecord record;
  std::copy_n("Bell", 4, record.AlmName);
  record.AlmDataLen = 4;
  std::uint64_t length = 0;
  const auto write = [&](const ByteSink& sink, Steps& steps) {
    RecordInputs inputs{*OpenInputFile(mmf.path()), OpenInputFile(memo.path())};
    const std::optional<WriteFailure> failure =
        WriteDatabase(record, sink, inputs, steps.Tell());
    length = DatabaseLength(record, inputs);
    CloseFile(inputs.mmf.handle);
    CloseFile(inputs.memo->handle);
    return failure;
  };

  std::vector<std::uint8_t> whole;
  Steps steps;
  ASSERT_EQ(write(MemorySink(whole), steps), std::nullopt);
  // The header, the field count, ten heads of six bytes and the data.
  EXPECT_EQ(whole.size(),
            259u + 1 + 10 * 6 + 4 + 4 + 2 + 4 + 5 + 4 + 4 + 4 + 3 + 4);
  EXPECT_EQ(length, whole.size());
  using enum WriteStep;
  EXPECT_EQ(steps.told, (std::vector{kHeader, kFields, kReadMemo, kWriteMemo,
                                     kReadData, kWriteData}));
  ASSERT_TRUE(AsText(whole).ends_with(FromHex("07 02 03000000") + "hi" +
                                      std::string(1, '\0') +
                                      FromHex("1e 03 04000000") + "MMMD"));
  const auto read = ReadDatabase(MemorySource(whole));
  ASSERT_TRUE(std::holds_alternative<Database>(read));
  EXPECT_EQ(std::get<Database>(read).record_count, 1u);

  // Every piece is its own write: 13 for the header, 1 for the field
  // count, 3 for each head and 1 for each field's data.
  constexpr int kPieces = 13 + 1 + 10 * 4;
  for (int pieces = 0; pieces < kPieces; ++pieces) {
    SCOPED_TRACE(pieces);
    std::vector<std::uint8_t> taken;
    Steps failed_steps;
    const std::optional<WriteFailure> failure =
        write(FailingAfter(pieces, taken), failed_steps);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, WriteFailure::Kind::kWrite);
    EXPECT_EQ(failure->reason, "the sink is full");
    EXPECT_TRUE(AsText(whole).starts_with(AsText(taken)));
  }
  std::vector<std::uint8_t> again;
  Steps more_steps;
  ASSERT_EQ(write(FailingAfter(kPieces, again), more_steps), std::nullopt);
  EXPECT_EQ(again, whole);
}

// Read ahead, the inputs are what was read then: a file written in place
// gets them, whatever becomes of the files meanwhile.
TEST(ReadAheadTest, GivesTheBytesReadBeforeTheWrite) {
  const ScratchFile mmf("MMMD");
  const ScratchFile memo("hi");
  BellRecord record;
  record.AlmDataLen = 4;
  RecordInputs inputs{*OpenInputFile(mmf.path()), OpenInputFile(memo.path())};
  ASSERT_EQ(ReadAhead(inputs), std::nullopt);
  std::filesystem::resize_file(mmf.path(), 0);
  std::filesystem::resize_file(memo.path(), 0);
  std::vector<std::uint8_t> written;
  Steps steps;
  ASSERT_EQ(WriteDatabase(record, MemorySink(written), inputs, steps.Tell()),
            std::nullopt);
  CloseFile(inputs.mmf.handle);
  CloseFile(inputs.memo->handle);
  EXPECT_TRUE(AsText(written).ends_with(FromHex("07 02 03000000") + "hi" +
                                        std::string(1, '\0') +
                                        FromHex("1e 03 04000000") + "MMMD"));
}

// Bytes already in memory, as the page holds them, give the file and the
// steps that the same bytes in files give; with a memo, with an empty one,
// and without.
TEST(InputsInMemoryTest, WriteAsTheSameFilesDo) {
  const std::optional<std::string> memos[] = {"line\r\n\xff", "", std::nullopt};
  for (const std::optional<std::string>& memo : memos) {
    const std::string data = "MMMD" + std::string(300, '\x80');
    BellRecord record;
    record.AlmName[0] = 'B';
    record.AlmDataLen = static_cast<std::uint32_t>(data.size());
    const ScratchFile mmf_file(data);
    const ScratchFile memo_file(memo.value_or(""));
    RecordInputs from_files{
        *OpenInputFile(mmf_file.path()),
        memo ? OpenInputFile(memo_file.path()) : std::nullopt};
    std::vector<std::uint8_t> expected;
    Steps expected_steps;
    ASSERT_EQ(WriteDatabase(record, MemorySink(expected), from_files,
                            expected_steps.Tell()),
              std::nullopt);
    CloseFile(from_files.mmf.handle);
    if (from_files.memo) CloseFile(from_files.memo->handle);

    const auto bytes = [](const std::string& text) {
      return std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                       text.size());
    };
    std::optional<std::span<const std::uint8_t>> memo_bytes;
    if (memo) memo_bytes = bytes(*memo);
    std::optional<RecordInputs> in_memory =
        InputsInMemory(bytes(data), memo_bytes);
    ASSERT_TRUE(in_memory.has_value());
    EXPECT_EQ(DatabaseLength(record, *in_memory), expected.size());
    std::vector<std::uint8_t> written;
    Steps steps;
    ASSERT_EQ(
        WriteDatabase(record, MemorySink(written), *in_memory, steps.Tell()),
        std::nullopt);
    EXPECT_EQ(written, expected) << memo.value_or("(no memo)");
    EXPECT_EQ(steps.told, expected_steps.told);
  }
}

// A source that holds other than the bytes that were measured: the field's
// head is out, its data never follow, and the write says which file failed
// and what it held.
class MismatchedReadTest : public testing::Test {
 protected:
  BellRecord record_;
  const ScratchFile mmf_{"MMMD"};
  const ScratchFile memo_{"hi"};
};

// The four bytes of the sound file measured as more, and as fewer: as a file
// that grew since it was measured, or one in /proc.
TEST_F(MismatchedReadTest, OfTheSoundData) {
  const struct {
    std::uint32_t measured;
    std::string_view reason;
  } kCases[] = {{5, kEndedEarlyReason}, {3, kHoldsMoreReason}};
  for (const auto& [measured, reason] : kCases) {
    SCOPED_TRACE(measured);
    record_.AlmDataLen = measured;
    RecordInputs inputs{*OpenInputFile(mmf_.path()), std::nullopt};
    std::vector<std::uint8_t> written;
    Steps steps;
    const std::optional<WriteFailure> failure =
        WriteDatabase(record_, MemorySink(written), inputs, steps.Tell());
    CloseFile(inputs.mmf.handle);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, WriteFailure::Kind::kReadData);
    EXPECT_EQ(failure->reason, reason);
    EXPECT_EQ(steps.told.back(), WriteStep::kReadData);
    EXPECT_TRUE(
        AsText(written).ends_with(FromHex("1e 03") + LittleEndian32(measured)));
  }
}

TEST_F(MismatchedReadTest, OfTheMemo) {
  record_.AlmDataLen = 4;
  RecordInputs inputs{*OpenInputFile(mmf_.path()), OpenInputFile(memo_.path())};
  inputs.memo->length = 3;
  std::vector<std::uint8_t> written;
  Steps steps;
  const std::optional<WriteFailure> failure =
      WriteDatabase(record_, MemorySink(written), inputs, steps.Tell());
  CloseFile(inputs.mmf.handle);
  CloseFile(inputs.memo->handle);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->kind, WriteFailure::Kind::kReadMemo);
  EXPECT_EQ(failure->reason, kEndedEarlyReason);
  EXPECT_EQ(steps.told.back(), WriteStep::kReadMemo);
  EXPECT_TRUE(AsText(written).ends_with(FromHex("07 02 04000000")));
}

}  // namespace
}  // namespace belldb

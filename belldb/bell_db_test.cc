// Unit tests of the writer: each field's head and data as bytes, the steps
// told as they come, and an input or a sink that fails giving back what
// failed, in the same process, which may write again.
#include "belldb/bell_db.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "belldb/belldb.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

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

// An input of `length` bytes whose read fails as `failure` says.
class FailingInput final : public RecordInput {
 public:
  FailingInput(std::uint64_t length, InputFailure failure)
      : length_(length), failure_(std::move(failure)) {}
  std::uint64_t length() const override { return length_; }
  std::optional<InputFailure> Read(bool) override { return failure_; }
  std::span<const std::uint8_t> bytes() const override { return {}; }

 private:
  std::uint64_t length_;
  InputFailure failure_;
};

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
  const std::string mmf = "MMMD";
  const std::string memo = "hi";
  BellRecord record;
  std::copy_n("Bell", 4, record.AlmName);
  record.AlmDataLen = 4;
  std::uint64_t length = 0;
  const auto write = [&](const ByteSink& sink, Steps& steps) {
    MemoryInput mmf_input(AsBytes(mmf));
    MemoryInput memo_input(AsBytes(memo));
    RecordInputs inputs{&mmf_input, &memo_input};
    const std::optional<WriteFailure> failure =
        WriteDatabase(record, sink, inputs, steps.Tell());
    length = DatabaseLength(record, inputs);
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
// gets them, whatever becomes of their source meanwhile; and the memo's
// field, with an empty memo too, ends in its zero byte.
TEST(ReadAheadTest, GivesTheBytesReadBeforeTheWrite) {
  for (const std::string memo : {"hi", ""}) {
    std::string mmf = "MMMD";
    std::string memo_source = memo;
    BellRecord record;
    record.AlmDataLen = 4;
    MemoryInput mmf_input(AsBytes(mmf));
    MemoryInput memo_input(AsBytes(memo_source));
    RecordInputs inputs{&mmf_input, &memo_input};
    ASSERT_EQ(ReadAhead(inputs), std::nullopt);
    mmf.assign("RIFF");
    memo_source.assign(memo.size(), 'x');
    std::vector<std::uint8_t> written;
    Steps steps;
    ASSERT_EQ(WriteDatabase(record, MemorySink(written), inputs, steps.Tell()),
              std::nullopt);
    EXPECT_TRUE(AsText(written).ends_with(
        FromHex("07 02") +
        LittleEndian32(static_cast<std::uint32_t>(memo.size() + 1)) + memo +
        std::string(1, '\0') + FromHex("1e 03 04000000") + "MMMD"))
        << memo;
    EXPECT_EQ(DatabaseLength(record, inputs), written.size());
    EXPECT_EQ(steps.told.size(), 6u);
  }
}

// An input that measured other than the record's AlmDataLen holds fewer
// bytes than the field, or more: the field's head is out, its data never
// follow, and the write says so as the input's own failure would.
TEST(WriteDatabaseTest, TheSoundDataMustHoldTheirMeasuredLength) {
  const struct {
    std::uint32_t measured;
    std::string_view reason;
  } kCases[] = {{5, kEndedEarlyReason}, {3, kHoldsMoreReason}};
  for (const auto& [measured, reason] : kCases) {
    SCOPED_TRACE(measured);
    BellRecord record;
    record.AlmDataLen = measured;
    MemoryInput mmf(AsBytes("MMMD"));
    RecordInputs inputs{&mmf};
    std::vector<std::uint8_t> written;
    Steps steps;
    const std::optional<WriteFailure> failure =
        WriteDatabase(record, MemorySink(written), inputs, steps.Tell());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, WriteFailure::Kind::kReadData);
    EXPECT_EQ(failure->reason, reason);
    EXPECT_EQ(steps.told.back(), WriteStep::kReadData);
    EXPECT_TRUE(
        AsText(written).ends_with(FromHex("1e 03") + LittleEndian32(measured)));
  }
}

// An input that cannot be read: the write says which it was and why, after
// the field's head, or before anything is written when read ahead; one
// that lacks the memory for its bytes says only that.
TEST(WriteDatabaseTest, SaysWhichInputFailedAndWhy) {
  const InputFailure kUnread{InputFailure::Kind::kRead, "the disk is gone"};
  const InputFailure kNoMemory{InputFailure::Kind::kMemory, "no room"};
  const struct {
    bool memo_fails;
    InputFailure failure;
    WriteFailure::Kind kind;
    std::string_view reason;
    WriteStep last_step;
    std::string head;  // the last field's head written
  } kCases[] = {
      {true, kUnread, WriteFailure::Kind::kReadMemo, "the disk is gone",
       WriteStep::kReadMemo, FromHex("07 02 03000000")},
      {false, kUnread, WriteFailure::Kind::kReadData, "the disk is gone",
       WriteStep::kReadData, FromHex("1e 03 04000000")},
      {true, kNoMemory, WriteFailure::Kind::kMemory, "", WriteStep::kReadMemo,
       FromHex("07 02 03000000")},
      {false, kNoMemory, WriteFailure::Kind::kMemory, "", WriteStep::kReadData,
       FromHex("1e 03 04000000")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.memo_fails);
    SCOPED_TRACE(c.reason);
    BellRecord record;
    record.AlmDataLen = 4;
    MemoryInput good_mmf(AsBytes("MMMD"));
    MemoryInput good_memo(AsBytes("hi"));
    FailingInput bad(c.memo_fails ? 2 : 4, c.failure);
    RecordInputs inputs{
        c.memo_fails ? static_cast<RecordInput*>(&good_mmf) : &bad,
        c.memo_fails ? static_cast<RecordInput*>(&bad) : &good_memo};
    std::vector<std::uint8_t> written;
    Steps steps;
    const std::optional<WriteFailure> failure =
        WriteDatabase(record, MemorySink(written), inputs, steps.Tell());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, c.kind);
    EXPECT_EQ(failure->reason, c.reason);
    EXPECT_EQ(steps.told.back(), c.last_step);
    EXPECT_TRUE(AsText(written).ends_with(c.head));

    const std::optional<WriteFailure> ahead = ReadAhead(inputs);
    ASSERT_TRUE(ahead.has_value());
    EXPECT_EQ(ahead->kind, c.kind);
    EXPECT_EQ(ahead->reason, c.reason);
    EXPECT_FALSE(inputs.read_ahead);
  }
}

}  // namespace
}  // namespace belldb

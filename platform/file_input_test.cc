// Unit tests of a file as a record's input: read whole once, what was read
// kept whatever becomes of the file, and a file that grew or shrank since
// it was measured refused, as the writer tells it.
#include "platform/file_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "belldb/belldb.h"
#include "belldb/test_support.h"
#include "platform/files.h"
#include "platform/reasons.h"
#include "platform/scratch_file.h"

namespace platform {
namespace {

using belldb::AsBytes;
using belldb::BellRecord;
using belldb::FromHex;
using belldb::MemorySink;
using belldb::RecordInputs;
using belldb::WriteFailure;
using belldb::WriteStep;

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Records the steps told.
struct Steps {
  std::vector<WriteStep> told;
  belldb::Progress Tell() {
    return [this](WriteStep step) { told.push_back(step); };
  }
};

// The file at `path` opened as an input; it must open.
InputFile Opened(const char* path) {
  std::optional<InputFile> opened = OpenInputFile(path);
  EXPECT_TRUE(opened) << path;
  return opened ? std::move(*opened) : InputFile{};
}

// Read ahead, the inputs are what was read then: a file written in place
// gets them, whatever becomes of the files meanwhile.
TEST(FileInputTest, GivesTheBytesReadAheadWhateverBecomesOfTheFile) {
  const ScratchFile mmf("MMMD");
  const ScratchFile memo("hi");
  BellRecord record;
  record.AlmDataLen = 4;
  FileInput mmf_input(Opened(mmf.path()));
  FileInput memo_input(Opened(memo.path()));
  RecordInputs inputs{&mmf_input, &memo_input};
  ASSERT_EQ(belldb::ReadAhead(inputs), std::nullopt);
  std::filesystem::resize_file(mmf.path(), 0);
  std::filesystem::resize_file(memo.path(), 0);
  std::vector<std::uint8_t> written;
  Steps steps;
  ASSERT_EQ(
      belldb::WriteDatabase(record, MemorySink(written), inputs, steps.Tell()),
      std::nullopt);
  EXPECT_TRUE(AsText(written).ends_with(FromHex("07 02 03000000") + "hi" +
                                        std::string(1, '\0') +
                                        FromHex("1e 03 04000000") + "MMMD"));
}

// Bytes already in memory, as the page holds them, give the file and the
// steps that the same bytes in files give; with a memo, with an empty one,
// and without.
TEST(FileInputTest, WritesAsTheSameBytesInMemoryDo) {
  const std::optional<std::string> memos[] = {"line\r\n\xff", "", std::nullopt};
  for (const std::optional<std::string>& memo : memos) {
    const std::string data = "MMMD" + std::string(300, '\x80');
    BellRecord record;
    record.AlmName[0] = 'B';
    record.AlmDataLen = static_cast<std::uint32_t>(data.size());
    const ScratchFile mmf_file(data);
    const ScratchFile memo_file(memo.value_or(""));
    FileInput mmf_input(Opened(mmf_file.path()));
    std::optional<FileInput> memo_input;
    if (memo) memo_input.emplace(Opened(memo_file.path()));
    RecordInputs from_files{&mmf_input, memo_input ? &*memo_input : nullptr};
    std::vector<std::uint8_t> expected;
    Steps expected_steps;
    ASSERT_EQ(belldb::WriteDatabase(record, MemorySink(expected), from_files,
                                    expected_steps.Tell()),
              std::nullopt);
    EXPECT_EQ(belldb::DatabaseLength(record, from_files), expected.size());

    belldb::MemoryInput mmf_bytes(AsBytes(data));
    std::optional<belldb::MemoryInput> memo_bytes;
    if (memo) memo_bytes.emplace(AsBytes(*memo));
    RecordInputs in_memory{&mmf_bytes, memo_bytes ? &*memo_bytes : nullptr};
    EXPECT_EQ(belldb::DatabaseLength(record, in_memory), expected.size());
    std::vector<std::uint8_t> written;
    Steps steps;
    ASSERT_EQ(belldb::WriteDatabase(record, MemorySink(written), in_memory,
                                    steps.Tell()),
              std::nullopt);
    EXPECT_EQ(written, expected) << memo.value_or("(no memo)");
    EXPECT_EQ(steps.told, expected_steps.told);
  }
}

// A file that holds other than the bytes that were measured, as one that
// grew or shrank since it was opened: the field's head is out, its data
// never follow, and the write says which file failed and what it held.
TEST(FileInputTest, AFileThatChangedSinceItWasMeasuredIsAFailedRead) {
  const struct {
    bool memo_changes;
    std::string now;  // what the changing file holds once opened
    WriteFailure::Kind kind;
    std::string_view reason;
    WriteStep last_step;
    std::string head;
  } kCases[] = {
      {false, "MMMDx", WriteFailure::Kind::kReadData, kHoldsMoreReason,
       WriteStep::kReadData, FromHex("1e 03 04000000")},
      {false, "MMM", WriteFailure::Kind::kReadData, kEndedEarlyReason,
       WriteStep::kReadData, FromHex("1e 03 04000000")},
      {true, "hi!", WriteFailure::Kind::kReadMemo, kHoldsMoreReason,
       WriteStep::kReadMemo, FromHex("07 02 03000000")},
      {true, "h", WriteFailure::Kind::kReadMemo, kEndedEarlyReason,
       WriteStep::kReadMemo, FromHex("07 02 03000000")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.now);
    const ScratchFile mmf("MMMD");
    const ScratchFile memo("hi");
    BellRecord record;
    record.AlmDataLen = 4;
    FileInput mmf_input(Opened(mmf.path()));
    FileInput memo_input(Opened(memo.path()));
    std::ofstream(c.memo_changes ? memo.path() : mmf.path(), std::ios::binary)
        << c.now;
    RecordInputs inputs{&mmf_input, &memo_input};
    std::vector<std::uint8_t> written;
    Steps steps;
    const std::optional<WriteFailure> failure = belldb::WriteDatabase(
        record, MemorySink(written), inputs, steps.Tell());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, c.kind);
    EXPECT_EQ(failure->reason, c.reason);
    EXPECT_EQ(steps.told.back(), c.last_step);
    EXPECT_TRUE(AsText(written).ends_with(c.head));
  }
}

}  // namespace
}  // namespace platform

// Unit tests of the walk that every form of cvdinfo's output is told of a
// file by: what it is told and in which order, a listing that can go no
// further, a file that changes between its check and its listing, and
// --check, which reads an undamaged file only once.
#include "app/examination.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/cvd_file.h"
#include "app/listing_form.h"
#include "belldb/test_support.h"

namespace cvdinfo {
namespace {

using belldb::CvdBytes;
using belldb::FieldBytes;
using belldb::LittleEndian32;

// A form that says what it is told, a line each; like a listing whose value
// cannot be read, it can go no further after a file's second record.
std::optional<FileListing> SayBegin(const FormOutput& output,
                                    const FileName& name,
                                    const belldb::ByteSource&,
                                    const belldb::Database& database) {
  output.out("begin " + name.name + " of " +
             std::to_string(database.record_count) + "\n");
  return FileListing{
      .record =
          [out = output.out](const belldb::Record& record) {
            out("record " + std::to_string(record.number) + "\n");
            return record.number < 2;
          },
      .end =
          [out = output.out](const std::optional<Failed>& problem) {
            out(problem ? "cut short: " +
                              std::string(FailureWords(problem->failure)) +
                              " (" + problem->reason + ")\n"
                        : "end\n");
          },
  };
}

void SayDamaged(const FormOutput& output, const FileName& name,
                const belldb::Damage& damage) {
  output.out("damaged " + name.name + " at " + std::to_string(damage.offset) +
             "\n");
}

void SayUnreadable(const FormOutput& output, const FileName& name,
                   const Failed& failure) {
  output.out("unreadable " + name.name + ": " +
             std::string(FailureWords(failure.failure)) + " (" +
             failure.reason + ")\n");
}

const ListingForm kSaying{
    .begin = SayBegin, .damaged = SayDamaged, .unreadable = SayUnreadable};

constexpr belldb::PropertyDef kTable[] = {belldb::kGrpOrd, belldb::kAlmId};

// A file of `count` records, each of two fields.
std::string File(std::uint32_t count) {
  std::string records;
  for (std::uint32_t number = 1; number <= count; ++number) {
    records += "\x02" + FieldBytes(6, 0, std::string("\x01\x00", 2)) +
               FieldBytes(0, 1, LittleEndian32(number));
  }
  return CvdBytes(kTable, count, records);
}

// What befalls the file's bytes after its check.
enum class Then { kStays, kGrows, kCannotBeRead };

TEST(ExaminationTest, TellsTheFormWhatTheWalkOfTheFileFinds) {
  const std::string one = File(1);
  const std::string three = File(3);
  const std::string longer = one + "x";  // damaged where `one` ends
  const std::string damaged =
      "damaged a.cvd at " + std::to_string(one.size()) + "\n";
  const struct {
    std::string_view what;
    const std::string& bytes;
    Then then;
    bool check_only;
    std::string told;
    bool undamaged;
  } kCases[] = {
      {"undamaged", one, Then::kStays, false,
       "begin a.cvd of 1\nrecord 1\nend\n", true},
      {"can go no further", three, Then::kStays, false,
       "begin a.cvd of 3\nrecord 1\nrecord 2\ncut short: cannot read ()\n",
       false},
      {"changed after its check", one, Then::kGrows, false,
       "begin a.cvd of 1\nrecord 1\ncut short: cannot read (grew)\n", false},
      {"damaged", longer, Then::kStays, false, damaged, false},
      {"unreadable", one, Then::kCannotBeRead, false,
       "unreadable a.cvd: cannot read (no reading)\n", false},
      {"checked, undamaged", three, Then::kStays, true, "", true},
      {"checked, damaged", longer, Then::kStays, true, damaged, false},
      {"checked, unreadable", one, Then::kCannotBeRead, true,
       "unreadable a.cvd: cannot read (no reading)\n", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::uint64_t bytes_read = 0;
    belldb::ByteSource source = belldb::CountingReads(c.bytes, bytes_read);
    if (c.then == Then::kCannotBeRead) {
      source.read = [](std::uint64_t, std::span<std::uint8_t>) {
        return false;
      };
    }
    int ends_checked = 0;
    const Readable file{
        .source = source,
        // Whole when checked; when it grew, no more after.
        .whole = [&] { return c.then != Then::kGrows || ends_checked++ == 0; },
        .failure =
            [&] {
              return Failed{Failure::kCannotRead,
                            c.then == Then::kGrows          ? "grew"
                            : c.then == Then::kCannotBeRead ? "no reading"
                                                            : ""};
            },
    };
    std::string told;
    const FormOutput output{
        .out = [&told](std::string_view text) { told += text; }};
    const ListingForm form = c.check_only ? CheckOnly(kSaying) : kSaying;
    EXPECT_EQ(ExamineReadable(form, output, FileName("a.cvd"), file),
              c.undamaged);
    EXPECT_EQ(told, c.told);
    if (c.check_only && c.undamaged) {
      // Read once, to be checked, and not again.
      std::uint64_t checked = 0;
      belldb::ReadDatabase(belldb::CountingReads(c.bytes, checked));
      EXPECT_EQ(bytes_read, checked);
    }
  }
}

}  // namespace
}  // namespace cvdinfo

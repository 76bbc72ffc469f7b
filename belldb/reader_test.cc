// Unit tests of the reader: what the converter writes reads back, and each
// fault in a damaged file is named with the offset where it is.
#include "belldb/reader.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <variant>
#include <vector>

#include "belldb/test_support.h"

namespace belldb {
namespace {

// The file that tunepak writes for the bell "Bell" with the memo "hi" and
// the six-byte sound "MMMD" 00 01. Where its items start:
//   0 database name, 20 property count, 24 + 23 * (n - 1) property entry n,
//   254 the constant byte, 255 record count, 259 field count, and the
//   fields: 260 AlmId, 270 AlmOutPut, 280 IsSystemData, 288 AlmFormat,
//   298 AlmName, 309 ContID, 319 GrpOrd, 329 AlmDataLen, 339 AlmMemo,
//   348 AlmData; the file ends at 360.
std::string UndamagedFile() {
  // The leading 0a is the count of ten fields. A field takes a six-byte head and its data, so
  // AlmName at 298, with "Bell" and its zero, ends at 309. The explicit sizes 5 and 3 take in the
  // literals' zero bytes. AlmDataLen's 6 has to equal the number of bytes in AlmData, or the
  // reader refuses the record.
  return CvdBytes(kPropertyTable, 1,
                  "\x0a" + FieldBytes(0, 1, LittleEndian32(0)) +
                      FieldBytes(1, 1, LittleEndian32(16)) +
                      FieldBytes(2, 0, FromHex("02 00")) +
                      FieldBytes(3, 1, LittleEndian32(5)) +
                      FieldBytes(4, 2, std::string("Bell", 5)) +
                      FieldBytes(5, 1, LittleEndian32(0)) +
                      FieldBytes(6, 0, LittleEndian32(0)) +
                      FieldBytes(8, 1, LittleEndian32(6)) +
                      FieldBytes(7, 2, std::string("hi", 3)) +
                      FieldBytes(30, 3, FromHex("4d 4d 4d 44 00 01")));
}

// `size` is also the offset of the first byte left out: Cut(22) ends two bytes into the property
// count, which starts at 20.
std::string Cut(std::size_t size) { return UndamagedFile().substr(0, size); }

// The undamaged file with `size` bytes at `at` replaced by `bytes`.
std::string Replaced(std::size_t at, std::size_t size, std::string_view bytes,
                     std::string file = UndamagedFile()) {
  // The two lengths may differ: a `size` of 0 inserts, and empty `bytes` delete, which moves all
  // that follows. Edits are combined by passing an already patched file as `file`.
  return file.replace(at, size, bytes);
}

std::string Patched(std::size_t at, std::string_view bytes) {
  // Keeps the file's length, so the offsets listed above UndamagedFile still hold. A literal given
  // as `bytes` ends before its first zero, as a string_view made from it does.
  return Replaced(at, bytes.size(), bytes);
}

// What the reader gives for `file`: its front or its fault, and a copy of
// each record that it handed over on the way.
struct Reading {
  // Holds an empty Database, the variant's first alternative, until Read assigns the result.
  std::variant<Database, Damage, Unreadable> read;
  // The property names in these records view characters that the Database in `read` owns. When
  // `read` holds a Damage instead, those characters are gone, and a test may use only the ids,
  // numbers, lengths and offsets.
  std::vector<Record> records;
};

// The visitor runs while ReadDatabase is still at work, so the records before a fault are
// collected even though the result is then only the fault.
Reading Read(const std::string& file) {
  Reading reading;
  reading.read = ReadDatabase(InMemory(file), [&](const Record& record) {
    // Has to be a copy: the reader fills one Record again and again, so a kept pointer would not
    // show the record it was taken for.
    reading.records.push_back(record);
  });
  return reading;
}

// Goes from the front to the fields: first the property table against the format's own, then each
// field's id and place, and last the two values that describe the sound.
TEST(ReadDatabaseTest, ReadsWhatTheConverterWrites) {
  const std::string file = UndamagedFile();
  const auto [read, records] = Read(file);
  // Ends the test when the file did not read, as std::get<Database> below would throw. The message
  // is evaluated only in that case.
  ASSERT_TRUE(std::holds_alternative<Database>(read))
      << std::get<Damage>(read).problem;
  const Database& database = std::get<Database>(read);

  // Asserted rather than expected, because the loop uses one index for both tables.
  ASSERT_EQ(database.properties.size(), std::size(kPropertyTable));
  for (std::size_t i = 0; i < database.properties.size(); ++i) {
    EXPECT_EQ(database.properties[i].id, kPropertyTable[i].id);
    EXPECT_EQ(database.properties[i].name, kPropertyTable[i].name);
    EXPECT_EQ(database.properties[i].type, kPropertyTable[i].type);
  }
  EXPECT_EQ(database.record_count, 1u);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].number, 1u);
  const std::vector<Field>& fields = records[0].fields;
  // Each start is the one before plus six bytes of head and the data: AlmId takes 6 + 4, so
  // AlmOutPut is at 270; IsSystemData has two bytes, so 280 leads to 288; AlmMemo has three, so
  // 339 leads to 348.
  const std::size_t offsets[] = {260, 270, 280, 288, 298,
                                 309, 319, 329, 339, 348};
  // AlmDataLen, 8, stands before AlmMemo, 7: the fields come in the file's order and are not
  // sorted by id.
  const std::uint8_t ids[] = {0, 1, 2, 3, 4, 5, 6, 8, 7, 30};
  ASSERT_EQ(fields.size(), std::size(ids));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].property.id, ids[i]);
    EXPECT_EQ(fields[i].offset, offsets[i]);
    EXPECT_EQ(fields[i].data_offset, offsets[i] + kFieldHeadSize);
  }
  EXPECT_EQ(FindField(records[0], kAlmDataLen.id)->integer, 6u);
  const Field* sound = FindField(records[0], kAlmData.id);
  ASSERT_NE(sound, nullptr);
  // The reader gives only the place of raw data, so the bytes are cut out of the file itself: six
  // of them, from 354.
  EXPECT_EQ(file.substr(sound->data_offset, sound->length),
            FromHex("4d 4d 4d 44 00 01"));
}

TEST(ReadDatabaseTest, FollowsTheLayoutGenerally) {
  // Another writer's file: a table of its own with a property the format
  // does not know, two records, fields in any order, some left out.
  constexpr PropertyDef kTempo{40, "Tempo", ValueType::kShortInteger};
  // Leaves out seven of the format's ten properties and puts the others in an order of its own.
  // Those three keep the format's names and types, which the reader insists on.
  const PropertyDef table[] = {kAlmData, kTempo, kAlmName, kAlmDataLen};
  // The first record has AlmData before AlmDataLen, so the two lengths can be compared only when
  // the whole record is read. In the second an empty AlmData agrees with an AlmDataLen of 0, which
  // makes a complete pair.
  const std::string file = CvdBytes(
      table, 2,
      "\x04" + FieldBytes(4, 2, std::string("A", 2)) +
          FieldBytes(40, 0, FromHex("78 00")) + FieldBytes(30, 3, "xyz") +
          FieldBytes(8, 1, LittleEndian32(3)) + "\x02" + FieldBytes(30, 3, "") +
          FieldBytes(8, 1, LittleEndian32(0)));
  const auto [read, records] = Read(file);
  ASSERT_TRUE(std::holds_alternative<Database>(read))
      << std::get<Damage>(read).problem;
  const Database& database = std::get<Database>(read);

  ASSERT_EQ(database.properties.size(), 4u);
  EXPECT_EQ(database.properties[1].name, "Tempo");
  EXPECT_EQ(database.record_count, 2u);
  ASSERT_EQ(records.size(), 2u);
  const Record& first = records[0];
  ASSERT_EQ(first.fields.size(), 4u);
  EXPECT_EQ(first.fields[1].property.name, "Tempo");
  EXPECT_EQ(first.fields[1].length, 2u);
  // The two data bytes 78 00, low byte first.
  EXPECT_EQ(first.fields[1].integer, 0x78u);
  EXPECT_EQ(FindField(first, kAlmData.id)->length, 3u);
  EXPECT_EQ(records[1].number, 2u);
  ASSERT_EQ(records[1].fields.size(), 2u);
  // A field without data is still found, with length 0, while a field that the record leaves out
  // gives null, as the next check shows.
  EXPECT_EQ(FindField(records[1], kAlmData.id)->length, 0u);
  EXPECT_EQ(FindField(records[1], kAlmName.id), nullptr);

  // The smallest file that reads, 29 bytes: 20 of database name, 4 of property count, the constant
  // byte and 4 of record count.
  const Reading nothing = Read(CvdBytes({}, 0, ""));
  ASSERT_TRUE(std::holds_alternative<Database>(nothing.read));
  EXPECT_TRUE(std::get<Database>(nothing.read).properties.empty());
  EXPECT_TRUE(nothing.records.empty());
}

// Records are handed over as they are read: those before a fault have been
// seen when the fault is named, and a record without fields is one too.
TEST(ReadDatabaseTest, HandsOverEachRecordBeforeTheNext) {
  // One whole record from its field count on: the 101 bytes from 259 to 359.
  const std::string two_records = UndamagedFile().substr(259);
  // The count promises four records but three follow, the second a lone zero as its field count.
  // The reader so meets the file's end where the count of record 4 would be.
  const std::string file = CvdBytes(
      kPropertyTable, 4, two_records + std::string(1, '\0') + two_records);
  const auto [read, records] = Read(file);
  ASSERT_TRUE(std::holds_alternative<Damage>(read));
  EXPECT_EQ(std::get<Damage>(read).problem,
            "the field count of record 4 is missing: the file ends here");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].fields.size(), 10u);
  EXPECT_EQ(records[1].number, 2u);
  // Also shows that the ten fields of record 1 are gone from the Record that the reader uses
  // again.
  EXPECT_TRUE(records[1].fields.empty());
  EXPECT_EQ(records[2].fields.size(), 10u);
  // 260 + 101 + 1 = 362: the empty record is the byte at 360, and record 3's own field count is at
  // 361.
  EXPECT_EQ(records[2].fields[0].offset, 260u + two_records.size() + 1);
}

// The sound and the memo stay unread, however long: only the heads, the
// integers and each text's last byte are read.
TEST(ReadDatabaseTest, ReadsNeitherTheSoundNorTheMemo) {
  // Two fields of more than a million bytes each, so that reading either would show at once in a
  // total of a few hundred. The memo ends with the zero byte that the reader looks for.
  const std::string file =
      CvdBytes(kPropertyTable, 1,
               "\x04" + FieldBytes(7, 2, std::string(1 << 20, 'm') + '\0') +
                   FieldBytes(8, 1, LittleEndian32(1 << 20)) +
                   FieldBytes(30, 3, std::string(1 << 20, 's')) +
                   FieldBytes(4, 2, std::string("Bell", 5)));
  std::uint64_t bytes_read = 0;
  const ByteSource source = CountingReads(file, bytes_read);
  ASSERT_TRUE(std::holds_alternative<Database>(ReadDatabase(source)));
  // In order: the front, the field count, four field heads, the memo's last byte, the value of
  // AlmDataLen and the last byte of AlmName. That is 259 + 1 + 24 + 1 + 4 + 1 = 290, with nothing
  // for the sound.
  EXPECT_EQ(bytes_read, kHeaderSize + 1 + 4 * kFieldHeadSize + 1 + 4 + 1);
}

// A file whose bytes cannot all be read is unreadable, not damaged, from
// whichever read fails.
TEST(ReadDatabaseTest, TellsAFileThatCannotBeReadFromADamagedOne) {
  const std::string file = UndamagedFile();
  // Trying every offset makes each of the reader's reads the failing one in turn: the name, the
  // counts, the table's entries, the field heads and the values.
  for (std::uint64_t failing_at = 0; failing_at < file.size(); ++failing_at) {
    ByteSource source = InMemory(file);
    // The capture copies the old function before the assignment replaces it. A lambda that called
    // source.read through a reference would call itself without end.
    source.read = [failing_at, read = source.read](
                      std::uint64_t offset, std::span<std::uint8_t> into) {
      // A read that ends just at `failing_at` still works. The sound's head covers 348 to 353, so
      // it fails for 353 and works for 354, and from there on the file reads as a whole.
      return offset + into.size() <= failing_at && read(offset, into);
    };
    const auto read = ReadDatabase(source);
    // The last read is the sound's field head, which ends at 354.
    EXPECT_EQ(std::holds_alternative<Unreadable>(read), failing_at < 354)
        << failing_at;
  }
}

TEST(ReadDatabaseTest, NamesTheFirstFaultAndWhereItIs) {
  // The places follow from the offsets listed above UndamagedFile. Property entry 2 starts at 24 +
  // 23 = 47, so its type code is at 47 + 22 = 69. AlmData's head is at 348, so its length is at
  // 350. With a field count of 7 the record ends after GrpOrd, at 329, and 31 of the 360 bytes are
  // left over.
  const struct {
    // Printed when a check fails, to tell which case it was.
    const char* what;
    // Where a field is taken out, the field count at 259 is lowered to 9 as well. Otherwise the
    // reader would look for a tenth head at the file's end and name that as the first fault.
    std::string file;
    // The start of an item that is cut short, or the file's length when the next item is missing
    // altogether, as with 360 for the field count of record 2.
    std::size_t offset;
    // Compared as a whole, so a change to the wording in the reader has to be made here too.
    std::string problem;
  } kCases[] = {
      // Cut short inside each kind of item.
      {"empty file", Cut(0), 0,
       "the database name is missing: the file ends here"},
      {"cut in the database name", Cut(10), 0,
       "the database name is cut short: it takes 20 bytes, and 10 remain"},
      {"cut in the property count", Cut(22), 20,
       "the property count is cut short: it takes 4 bytes, and 2 remain"},
      {"cut in a property entry", Cut(121), 116,
       "property entry 5 is cut short: it takes 23 bytes, and 5 remain"},
      {"cut before the constant byte", Cut(254), 254,
       "the byte after the property table is missing: the file ends here"},
      {"cut in the record count", Cut(257), 255,
       "the record count is cut short: it takes 4 bytes, and 2 remain"},
      {"cut before the field count", Cut(259), 259,
       "the field count of record 1 is missing: the file ends here"},
      {"cut after a field's id", Cut(261), 260,
       "the head of field 1 of record 1 is cut short: it takes 6 bytes, and "
       "1 remains"},
      {"cut in a field's head", Cut(301), 298,
       "the head of field 5 of record 1 is cut short: it takes 6 bytes, and "
       "3 remain"},
      {"cut in a text field", Cut(306), 300,
       "the length of field 5 of record 1 (AlmName), 5 bytes, runs past the "
       "end of the file: 2 remain"},
      {"cut in the sound data", Cut(359), 350,
       "the length of field 10 of record 1 (AlmData), 6 bytes, runs past the "
       "end of the file: 5 remain"},
      // Counts and lengths beyond what the file holds.
      {"a length past the end", Patched(350, LittleEndian32(1000)), 350,
       "the length of field 10 of record 1 (AlmData), 1000 bytes, runs past "
       "the end of the file: 6 remain"},
      {"the largest length", Patched(341, LittleEndian32(0xffffffff)), 341,
       "the length of field 9 of record 1 (AlmMemo), 4294967295 bytes, runs "
       "past the end of the file: 15 remain"},
      {"more records than there are", Patched(255, LittleEndian32(0xffffffff)),
       360, "the field count of record 2 is missing: the file ends here"},
      {"more fields than there are", Patched(259, "\x0b"), 360,
       "the head of field 11 of record 1 is missing: the file ends here"},
      // Bytes the layout has no room for.
      {"a trailing byte", UndamagedFile() + '\0', 360,
       "the file goes on for 1 byte after its last record"},
      {"fewer fields than there are", Patched(259, "\x07"), 329,
       "the file goes on for 31 bytes after its last record"},
      // The front of the file.
      {"another database", Patched(10, "C"), 0,
       "not a bell database: its name is \"^^MYBELL_DC\", not "
       "\"^^MYBELL_DB\""},
      {"a byte after the database name", Patched(19, "A"), 19,
       "the database name is followed by the byte 65 in its zero-filled "
       "area"},
      {"a byte after a property's name", Patched(67, "\x01"), 67,
       "the name of property entry 2 (AlmOutPut) is followed by the byte 1 in "
       "its zero-filled area"},
      {"a byte after the name of a property the format does not know",
       CvdBytes(std::array{PropertyDef{40, std::string_view("Tempo\0!", 7),
                                       ValueType::kInteger}},
                0, ""),
       31,
       "the name of property entry 1 (Tempo) is followed by the byte 33 in "
       "its zero-filled area"},
      {"an unknown type code", Patched(69, "\x09"), 69,
       "property entry 2 (AlmOutPut) has the type code 9, which is none of 0 "
       "to 3"},
      {"an id declared twice", Patched(70, "\x01"), 70,
       "property entry 3 declares id 1 again"},
      {"a format's id renamed", Patched(117, "\x1b[2J"), 117,
       "property entry 5 names id 4 \"\\x1b[2Jame\"; the format names it "
       "AlmName"},
      {"a format's name for another id", Patched(185, "\x20"), 186,
       "property entry 8 names id 32 \"AlmMemo\", which the format gives id "
       "7"},
      {"a name twice",
       CvdBytes(std::array{PropertyDef{40, "Tempo", ValueType::kInteger},
                           PropertyDef{41, "Tempo", ValueType::kText}},
                0, ""),
       48, "property entry 2 names id 41 \"Tempo\", the name of id 40 already"},
      {"a format's id retyped", Patched(253, "\x02"), 253,
       "property entry 10 (AlmData) has type 2; the format gives it type 3"},
      {"another constant byte", Patched(254, "\x05"), 254,
       "the byte after the property table is 5, not 4"},
      // The fields.
      {"an undeclared id", Patched(260, "\x09"), 260,
       "field 1 of record 1 has id 9, which the property table does not "
       "declare"},
      {"a type unlike the table's", Patched(261, "\x03"), 261,
       "field 1 of record 1 (AlmId) has type 3; the property table declares "
       "type 1"},
      {"a missing zero byte", Patched(308, "!"), 308,
       "field 5 of record 1 (AlmName) does not end with a zero byte"},
      {"an empty text", Replaced(298, 11, FieldBytes(4, 2, "")), 300,
       "field 5 of record 1 (AlmName) is empty; a text ends with a zero "
       "byte"},
      {"a narrow integer", Replaced(260, 10, FieldBytes(0, 1, "abc")), 262,
       "field 1 of record 1 (AlmId) holds 3 bytes; an integer of type 1 "
       "takes 4"},
      {"a short integer of no bytes", Replaced(280, 8, FieldBytes(2, 0, "")),
       282,
       "field 3 of record 1 (IsSystemData) holds 0 bytes; an integer of type "
       "0 takes 1 to 4"},
      {"a field twice",
       Replaced(309, 0, FieldBytes(4, 2, std::string("x", 2)),
                Patched(259, "\x0b")),
       309,
       "field 6 of record 1 (AlmName) repeats a property that the record "
       "holds"},
      {"AlmDataLen unlike the data", Patched(335, LittleEndian32(7)), 335,
       "record 1's AlmDataLen is 7, but its AlmData field holds 6 bytes"},
      {"AlmDataLen without AlmData",
       Replaced(348, 12, "", Patched(259, "\x09")), 329,
       "record 1 has an AlmDataLen field but no AlmData"},
      {"AlmData without AlmDataLen",
       Replaced(329, 10, "", Patched(259, "\x09")), 338,
       "record 1 has an AlmData field but no AlmDataLen"},
  };
  for (const auto& c : kCases) {
    const auto read = ReadDatabase(InMemory(c.file));
    // Ends the whole test at the first file that gives no fault, since std::get<Damage> would
    // throw. A wrong offset or message lets the remaining cases run.
    ASSERT_TRUE(std::holds_alternative<Damage>(read)) << c.what;
    EXPECT_EQ(std::get<Damage>(read).offset, c.offset) << c.what;
    EXPECT_EQ(std::get<Damage>(read).problem, c.problem) << c.what;
  }
}

}  // namespace
}  // namespace belldb

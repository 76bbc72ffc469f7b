// Unit tests of cvdinfo's listing: the property table and each field by
// name, values of every width, long texts written in small pieces, and
// what stays of a field whose reads fail.
#include "belldb/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "belldb/reader.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

// A listing, and the largest piece it came in.
struct Listed {
  std::string text;
  std::size_t largest_piece = 0;
};

// The listing of an undamaged file, checked first and then listed through
// reads that fail from byte `unreadable_from` on.
Listed List(const std::string& file,
            std::uint64_t unreadable_from = UINT64_MAX) {
  ByteSource source = InMemory(file);
  const auto read = ReadDatabase(source);
  EXPECT_TRUE(std::holds_alternative<Database>(read))
      << std::get<Damage>(read).problem;
  source.read = [read = source.read, unreadable_from](
                    std::uint64_t offset, std::span<std::uint8_t> into) {
    return offset + into.size() <= unreadable_from && read(offset, into);
  };
  Listed listed;
  const TextEncoding ascii;
  const Listing listing = ListFront(source, std::get<Database>(read), ascii,
                                    [&listed](std::string_view piece) {
                                      listed.text += piece;
                                      listed.largest_piece = std::max(
                                          listed.largest_piece, piece.size());
                                    });
  ReadDatabase(source, [&listing](const Record& record) {
    ListRecord(listing, record);
  });
  return listed;
}

TEST(ListDatabaseTest, ShowsTheTableAndEachFieldByName) {
  const std::string records =
      "\x0a" + FieldBytes(0, 1, LittleEndian32(0)) +
      FieldBytes(1, 1, LittleEndian32(16)) +
      FieldBytes(2, 0, FromHex("02 00")) + FieldBytes(3, 1, LittleEndian32(5)) +
      FieldBytes(4, 2, std::string("B\xe9ll", 5)) +
      FieldBytes(5, 1, LittleEndian32(0)) +
      FieldBytes(6, 0, LittleEndian32(4294967295)) +
      FieldBytes(8, 1, LittleEndian32(17)) +
      FieldBytes(7, 2, std::string("line\r\n\"2\"\0", 10)) +
      FieldBytes(30, 3, "MMMD" + std::string(13, '\x01'));
  EXPECT_EQ(List(CvdBytes(kPropertyTable, 1, records)).text,
            "Database \"^^MYBELL_DB\": 10 properties, 1 record\n"
            "\n"
            "  Id  Property      Type\n"
            "   0  AlmId         1 integer\n"
            "   1  AlmOutPut     1 integer\n"
            "   2  IsSystemData  0 short integer\n"
            "   3  AlmFormat     1 integer\n"
            "   4  AlmName       2 text\n"
            "   5  ContID        1 integer\n"
            "   6  GrpOrd        0 short integer\n"
            "   7  AlmMemo       2 text\n"
            "   8  AlmDataLen    1 integer\n"
            "  30  AlmData       3 raw bytes\n"
            "\n"
            "Record 1: 10 fields\n"
            "  AlmId         0\n"
            "  AlmOutPut     16\n"
            "  IsSystemData  2\n"
            "  AlmFormat     5\n"
            "  AlmName       \"B\\xe9ll\"\n"
            "  ContID        0\n"
            "  GrpOrd        4294967295\n"
            "  AlmDataLen    17\n"
            "  AlmMemo       \"line\\r\\n\\\"2\\\"\"\n"
            "  AlmData       17 bytes: 4d 4d 4d 44 01 01 01 01 01 01 01 01 01 "
            "01 01 01 ...; not SMAF: its first chunk's id, "
            "\"\\x01\\x01\\x01\\x01\", is none of SMAF's\n");
}

TEST(ListDatabaseTest, ShowsValuesOfEveryWidth) {
  // Names of any length set the column's width; properties the format does
  // not know are listed like any other.
  constexpr PropertyDef kLongName{99, "ALongerNameThanAny", ValueType::kText};
  constexpr PropertyDef kCover{51, "Cover", ValueType::kRaw};
  const PropertyDef table[] = {kGrpOrd, kCover, kLongName};
  const std::string records = "\x02" + FieldBytes(6, 0, FromHex("2a")) +
                              FieldBytes(51, 3, "") + "\x03" +
                              FieldBytes(6, 0, FromHex("00 01 00")) +
                              FieldBytes(51, 3, std::string(16, 'x')) +
                              FieldBytes(99, 2, std::string(1, '\0'));
  EXPECT_EQ(List(CvdBytes(table, 2, records)).text,
            "Database \"^^MYBELL_DB\": 3 properties, 2 records\n"
            "\n"
            "  Id  Property            Type\n"
            "   6  GrpOrd              0 short integer\n"
            "  51  Cover               3 raw bytes\n"
            "  99  ALongerNameThanAny  2 text\n"
            "\n"
            "Record 1: 2 fields\n"
            "  GrpOrd              42\n"
            "  Cover               0 bytes\n"
            "\n"
            "Record 2: 3 fields\n"
            "  GrpOrd              256\n"
            "  Cover               16 bytes: 78 78 78 78 78 78 78 78 78 78 78 "
            "78 78 78 78 78\n"
            "  ALongerNameThanAny  \"\"\n");
}

// A memo of any length goes out in pieces of a few KiB, escaped as a whole.
TEST(ListDatabaseTest, ListsALongTextInSmallPieces) {
  const std::string memo = std::string(100000, 'a') + "\n\x01";
  const PropertyDef table[] = {kAlmMemo};
  const Listed listed =
      List(CvdBytes(table, 1, "\x01" + FieldBytes(7, 2, memo + '\0')));
  EXPECT_TRUE(listed.text.ends_with("  AlmMemo   \"" +
                                    std::string(100000, 'a') + "\\n\\x01\"\n"))
      << listed.text.substr(0, 200);
  EXPECT_LE(listed.largest_piece, 4u * 4096);
}

// The sound's size and first bytes are read before the look at it: they
// stay when the look's reads fail, and the field keeps a value.
TEST(ListDatabaseTest, KeepsTheBytesShownWhereTheLookCannotBeRead) {
  const std::string smaf =
      Smaf(Chunk("CNTI", FromHex("00 01 01 00 00")) +
           Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") +
                                  Chunk("Atsq", std::string(16, '\0')) +
                                  Chunk(Id("Awa\1"), std::string(256, 8))));
  const PropertyDef table[] = {kAlmDataLen, kAlmData};
  const std::string file = CvdBytes(
      table, 1,
      "\x02" +
          FieldBytes(8, 1,
                     LittleEndian32(static_cast<std::uint32_t>(smaf.size()))) +
          FieldBytes(30, 3, smaf));
  const std::string shown =
      "  AlmData     323 bytes: 4d 4d 4d 44 00 00 01 3b 43 4e 54 49 00 00 00 "
      "05 ...";
  EXPECT_TRUE(List(file).text.ends_with(
      shown +
      "; SMAF with CNTI and ATR 0 (8000 Hz, mono, 4-bit ADPCM, "
      "0.064 s)\n"))
      << List(file).text;
  // From the head of ATR 0 on.
  const std::size_t track_at = file.size() - smaf.size() + 8 + 13;
  EXPECT_TRUE(List(file, track_at).text.ends_with("\n" + shown + "\n"))
      << List(file, track_at).text;
}

}  // namespace
}  // namespace belldb

// Unit tests of cvdinfo's JSON: each value in its form, byte strings with and
// without text, and an object that stays whole when a read fails.
#include "belldb/json_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "belldb/test_support.h"

namespace belldb {
namespace {

// The JSON of `file` as cvdinfo writes it, with each read that touches the
// bytes from `unreadable_from` to `unreadable_to` failing.
std::string Json(const std::string& file, const TextEncoding& encoding = {},
                 std::uint64_t unreadable_from = 0,
                 std::uint64_t unreadable_to = 0) {
  ByteSource source = InMemory(file);
  const auto database = ReadDatabase(source);
  EXPECT_TRUE(std::holds_alternative<Database>(database))
      << std::get<Damage>(database).problem;
  source.read = [read = source.read, unreadable_from, unreadable_to](
                    std::uint64_t offset, std::span<std::uint8_t> into) {
    const bool touches =
        offset < unreadable_to && offset + into.size() > unreadable_from;
    return !touches && read(offset, into);
  };
  std::string json;
  JsonListing listing =
      JsonFront("b\xe9ll.cvd", source, std::get<Database>(database), encoding,
                [&json](std::string_view piece) { json += piece; });
  bool read = true;
  const auto again = ReadDatabase(source, [&](const Record& record) {
    if (read) read = JsonRecord(listing, record);
  });
  read = read && std::holds_alternative<Database>(again);
  JsonEnd(listing, read ? "" : "cannot read");
  return json;
}

constexpr PropertyDef kTable[] = {kGrpOrd, kAlmName, kAlmDataLen, kAlmData};

TEST(JsonListingTest, GivesEachValueInItsForm) {
  const std::string records =
      "\x04" + FieldBytes(6, 0, FromHex("2a 00")) +
      FieldBytes(4, 2, std::string("B\x1b\"\\\xc2\x9b\0", 7)) +
      FieldBytes(8, 1, LittleEndian32(4)) + FieldBytes(30, 3, "MMMD");
  EXPECT_EQ(
      Json(CvdBytes(kTable, 1, records)),
      "{\"file\":{\"hex\":\"62e96c6c2e637664\"},"
      "\"database\":{\"name\":{\"hex\":\"5e5e4d5942454c4c5f4442\","
      "\"text\":\"^^MYBELL_DB\"},\"properties\":["
      "{\"id\":6,\"name\":{\"hex\":\"4772704f7264\",\"text\":\"GrpOrd\"},"
      "\"type\":0},"
      "{\"id\":4,\"name\":{\"hex\":\"416c6d4e616d65\",\"text\":\"AlmName\"},"
      "\"type\":2},"
      "{\"id\":8,\"name\":{\"hex\":\"416c6d446174614c656e\","
      "\"text\":\"AlmDataLen\"},\"type\":1},"
      "{\"id\":30,\"name\":{\"hex\":\"416c6d44617461\",\"text\":\"AlmData\"},"
      "\"type\":3}],"
      "\"record_count\":1,\"records\":[{\"number\":1,\"fields\":["
      "{\"id\":6,\"name\":{\"hex\":\"4772704f7264\",\"text\":\"GrpOrd\"},"
      "\"type\":0,\"length\":2,\"value\":42},"
      "{\"id\":4,\"name\":{\"hex\":\"416c6d4e616d65\",\"text\":\"AlmName\"},"
      "\"type\":2,\"length\":7,\"text\":{\"hex\":\"421b225cc29b\"}},"
      "{\"id\":8,\"name\":{\"hex\":\"416c6d446174614c656e\","
      "\"text\":\"AlmDataLen\"},\"type\":1,\"length\":4,\"value\":4},"
      "{\"id\":30,\"name\":{\"hex\":\"416c6d44617461\",\"text\":\"AlmData\"},"
      "\"type\":3,\"length\":4,\"offset\":" +
          std::to_string(CvdBytes(kTable, 1, records).size() - 4) +
          ",\"look\":\"not SMAF: too short (4 bytes)\"}]}]},"
          "\"status\":\"undamaged\"}\n");
}

// Decoded, the text's controls are escaped as JSON escapes them.
TEST(JsonListingTest, GivesTheTextOfBytesThatDecode) {
  bool unknown = false;
  const std::string records =
      "\x01" + FieldBytes(4, 2, std::string("\xed\x95\x9c\x1b\xc2\x9b\"\0", 8));
  const std::string json =
      Json(CvdBytes(kTable, 1, records), *FindEncoding("UTF-8", &unknown));
  EXPECT_NE(json.find("\"text\":{\"hex\":\"ed959c1bc29b22\","
                      "\"text\":\"한\\u001b\\u009b\\\"\"}"),
            std::string::npos)
      << json;
}

TEST(JsonListingTest, GivesTheSoundsRateAndLength) {
  // An audio track of 8000 Hz mono 4-bit ADPCM with a wave of 2048 bytes.
  const std::string wave =
      "Awa\x01" + std::string("\0\0\x08\0", 4) + std::string(2048, '\x11');
  const std::string sequence = "Atsq" + std::string("\0\0\0\x01", 4) + "x";
  const std::string track_body = FromHex("00 00 11 00 02 02") + sequence + wave;
  std::string track = "ATR" + std::string(1, '\0');
  track += std::string{0, 0, static_cast<char>(track_body.size() >> 8),
                       static_cast<char>(track_body.size() & 0xff)};
  track += track_body;
  const std::string contents =
      "CNTI" + std::string("\0\0\0\x05", 4) + FromHex("00 00 00 00 00");
  std::string body = contents + track;
  std::string smaf = "MMMD";
  for (int shift = 24; shift >= 0; shift -= 8) {
    smaf += static_cast<char>(body.size() >> shift);
  }
  smaf += body;
  const std::string json = Json(CvdBytes(
      kTable, 1,
      "\x02" +
          FieldBytes(8, 1,
                     LittleEndian32(static_cast<std::uint32_t>(smaf.size()))) +
          FieldBytes(30, 3, smaf)));
  EXPECT_NE(json.find("\"rate\":8000,\"seconds\":0.512}"), std::string::npos)
      << json;
}

// Where a read fails, the object ends whole all the same, and says so.
TEST(JsonListingTest, EndsAsUnreadableWhereAReadFails) {
  const std::string records = "\x02" + FieldBytes(6, 0, FromHex("01 00")) +
                              FieldBytes(4, 2, std::string(10000, 'a') + '\0');
  const std::string file = CvdBytes(kTable, 1, records);
  const std::string json =
      Json(file, {}, file.size() - 6000, file.size() - 5000);
  EXPECT_TRUE(
      json.ends_with("\"}}]}]},\"status\":\"unreadable\","
                     "\"problem\":\"cannot read\"}\n"))
      << json.substr(json.size() - 200);
  EXPECT_EQ(json.find("\"text\":{\"hex\":\"6161"), std::string::npos);
}

TEST(JsonListingTest, DamagedAndUnreadableFilesAreOneObjectEach) {
  EXPECT_EQ(JsonDamaged("a\n.cvd", {.offset = 7, .problem = "it \"ends\""}),
            "{\"file\":{\"hex\":\"610a2e637664\",\"text\":\"a\\n.cvd\"},"
            "\"status\":\"damaged\",\"offset\":7,"
            "\"problem\":\"it \\\"ends\\\"\"}\n");
  EXPECT_EQ(JsonUnreadable("\xc2\x9b", "cannot open"),
            "{\"file\":{\"hex\":\"c29b\",\"text\":\"\\u009b\"},"
            "\"status\":\"unreadable\",\"problem\":\"cannot open\"}\n");
}

}  // namespace
}  // namespace belldb

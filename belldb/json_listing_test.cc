// Unit tests of cvdinfo's JSON: each value in its form, byte strings with and
// without text, and an object of the schema wherever reads fail.
#include "belldb/json_listing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "belldb/json_test_support.h"
#include "belldb/test_support.h"
#include "platform/text_conversion.h"

namespace belldb {
namespace {

// Whether the listing's read number `number` (from 0), of `size` bytes at
// `offset`, fails.
using FailingRead = std::function<bool(std::uint64_t number,
                                       std::uint64_t offset, std::size_t size)>;

// The JSON of `file` as cvdinfo writes it, checked first and then listed
// through reads of which those that `fails` gives fail; `*failed` tells
// whether any did.
std::string Json(const std::string& file, const TextEncoding& encoding = {},
                 const FailingRead& fails = nullptr, bool* failed = nullptr) {
  ByteSource source = InMemory(file);
  const auto database = ReadDatabase(source);
  EXPECT_TRUE(std::holds_alternative<Database>(database))
      << std::get<Damage>(database).problem;
  std::uint64_t reads = 0;
  bool any_failed = false;
  source.read = [read = source.read, &fails, &reads, &any_failed](
                    std::uint64_t offset, std::span<std::uint8_t> into) {
    if (fails && fails(reads++, offset, into.size())) {
      any_failed = true;
      return false;
    }
    return read(offset, into);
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
  if (failed != nullptr) *failed = any_failed;
  return json;
}

// Reads that touch the bytes from `from` to `to` fail.
FailingRead Touching(std::uint64_t from, std::uint64_t to) {
  return [from, to](std::uint64_t, std::uint64_t offset, std::size_t size) {
    return offset < to && offset + size > from;
  };
}

constexpr PropertyDef kTable[] = {kGrpOrd, kAlmName, kAlmDataLen, kAlmData};

TEST(JsonListingTest, GivesEachValueInItsForm) {
  const std::string records =
      "\x04" + FieldBytes(6, 0, FromHex("2a 00")) +
      FieldBytes(4, 2, std::string("B\x1b\"\\\xc2\x9b\0", 7)) +
      FieldBytes(8, 1, LittleEndian32(4)) + FieldBytes(30, 3, "MMMD");
  EXPECT_EQ(
      Json(CvdBytes(kTable, 1, records)),
      "{\"file\":{\"hex\":\"62e96c6c2e637664\"},\"encoding\":\"ASCII\","
      "\"bell\":{\"name\":{\"hex\":\"421b225cc29b\"},"
      "\"sound\":{\"smaf\":false,\"faults\":[],\"fault_count\":0}},"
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
      Json(CvdBytes(kTable, 1, records),
           *FindEncoding("UTF-8", platform::kTextConversion, &unknown));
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
  // And as the bell's sound, with the rest of the look's facts.
  EXPECT_NE(json.find("\"bell\":{\"sound\":{\"smaf\":true,\"rate\":8000,"
                      "\"channels\":1,\"coding\":\"ADPCM\",\"bits\":4,"
                      "\"seconds\":0.512,\"tracks\":1,\"faults\":[],"
                      "\"fault_count\":0}},\"database\":"),
            std::string::npos)
      << json;
}

// Where a read fails, the object ends whole all the same, and says so.
TEST(JsonListingTest, EndsAsUnreadableWhereAReadFails) {
  const std::string records = "\x02" + FieldBytes(6, 0, FromHex("01 00")) +
                              FieldBytes(4, 2, std::string(10000, 'a') + '\0');
  const std::string file = CvdBytes(kTable, 1, records);
  const std::string json =
      Json(file, {}, Touching(file.size() - 6000, file.size() - 5000));
  EXPECT_TRUE(
      json.ends_with("\"}}]}]},\"status\":\"unreadable\","
                     "\"problem\":\"cannot read\"}\n"))
      << json.substr(json.size() - 200);
  EXPECT_EQ(json.find("\"text\":{\"hex\":\"6161"), std::string::npos);
}

// Where the JSON of a file that could not be read whole differs from its
// whole JSON, or "": each field as the whole gives it, but the last, whose
// text may be cut short and whose look may be missing.
std::string Disagreement(const JsonValue& cut, const JsonValue& whole) {
  const JsonValue& database = *cut.Find("database");
  const JsonValue& whole_database = *whole.Find("database");
  if (*cut.Find("file") != *whole.Find("file")) return "the file";
  if (*cut.Find("encoding") != *whole.Find("encoding")) return "the encoding";
  // The bell as far as it goes: its texts' beginnings, its sound whole.
  if (const JsonValue* bell = cut.Find("bell")) {
    const JsonValue& whole_bell = *whole.Find("bell");
    for (std::size_t m = 0; m < bell->keys.size(); ++m) {
      const std::string& key = bell->keys[m];
      const JsonValue* whole_member = whole_bell.Find(key);
      if (whole_member == nullptr) return "the bell's " + key;
      if (key == "sound") {
        if (bell->items[m] != *whole_member) return "the bell's sound";
        continue;
      }
      for (std::string_view part : {"hex", "text"}) {
        const JsonValue* found = bell->items[m].Find(part);
        if (found &&
            !(whole_member->Find(part) &&
              whole_member->Find(part)->scalar.starts_with(found->scalar))) {
          return "the bell's " + key + "'s " + std::string(part);
        }
      }
    }
  }
  for (std::string_view key : {"name", "properties", "record_count"}) {
    if (*database.Find(key) != *whole_database.Find(key)) {
      return std::string(key);
    }
  }
  const auto& records = database.Find("records")->items;
  const auto& whole_records = whole_database.Find("records")->items;
  if (records.size() > whole_records.size()) return "more records";
  for (std::size_t r = 0; r < records.size(); ++r) {
    const std::string at = "record " + std::to_string(r + 1);
    if (*records[r].Find("number") != *whole_records[r].Find("number")) {
      return at + "'s number";
    }
    const auto& fields = records[r].Find("fields")->items;
    const auto& whole_fields = whole_records[r].Find("fields")->items;
    if (fields.size() > whole_fields.size()) return at + "'s fields";
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::string field = "field " + std::to_string(f + 1) + " of " + at;
      const bool last = r + 1 == records.size() && f + 1 == fields.size();
      if (!last) {
        if (fields[f] != whole_fields[f]) return field;
        continue;
      }
      for (std::size_t m = 0; m < fields[f].keys.size(); ++m) {
        const std::string& key = fields[f].keys[m];
        const JsonValue& member = fields[f].items[m];
        const JsonValue* whole_member = whole_fields[f].Find(key);
        if (whole_member == nullptr) return field + "'s " + key;
        if (key != "text") {
          if (member != *whole_member) return field + "'s " + key;
          continue;
        }
        for (std::string_view part : {"hex", "text"}) {
          if (member.Find(part) &&
              !(whole_member->Find(part) &&
                whole_member->Find(part)->scalar.starts_with(
                    member.Find(part)->scalar))) {
            return field + "'s text's " + std::string(part);
          }
        }
      }
    }
  }
  return "";
}

// Reads that fail anywhere, from any offset on or from any read on (as a
// file's reads do once one fails), whether in a field's head, in the middle
// of a memo, between its pieces or in the look at the sound: each line is
// an object of the schema, one that agrees with the file's whole line as
// far as it goes, and an unreadable one exactly when a read failed.
TEST(JsonListingTest, StaysAnObjectOfTheSchemaWhereverReadsFail) {
  static constexpr PropertyDef kPicture{40, "Picture", ValueType::kRaw};
  static constexpr PropertyDef kFullTable[] = {kGrpOrd,     kAlmName, kAlmMemo,
                                               kAlmDataLen, kAlmData, kPicture};
  const std::string smaf =
      Smaf(Chunk("CNTI", FromHex("00 01 01 00 00")) +
           Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") +
                                  Chunk("Atsq", std::string(16, '\0')) +
                                  Chunk(Id("Awa\1"), std::string(256, 8))));
  const std::string data_length =
      LittleEndian32(static_cast<std::uint32_t>(smaf.size()));
  // A memo of more than one piece, whose first piece ends inside a
  // character.
  std::string memo;
  for (int i = 0; i < 1400; ++i) memo += "\xed\x95\x9c";
  const std::string records =
      "\x05" + FieldBytes(6, 0, FromHex("01 00")) +
      FieldBytes(4, 2, std::string("Bell\0", 5)) +
      FieldBytes(7, 2, memo + '\0') + FieldBytes(8, 1, data_length) +
      FieldBytes(30, 3, smaf) + "\x04" +
      FieldBytes(4, 2, std::string("Two\0", 4)) + FieldBytes(40, 3, "picture") +
      FieldBytes(8, 1, data_length) + FieldBytes(30, 3, smaf);
  const std::string file = CvdBytes(kFullTable, 2, records);
  bool unknown = false;
  const TextEncoding utf8 =
      *FindEncoding("UTF-8", platform::kTextConversion, &unknown);

  const std::string whole = Json(file, utf8);
  ASSERT_EQ(JsonShape::Of(std::string_view(whole).substr(0, whole.size() - 1)),
            "")
      << whole;
  ASSERT_NE(whole.find("\"rate\":8000,\"seconds\":0.064}"), std::string::npos)
      << whole;
  const JsonValue whole_value = *ParseJson(whole.substr(0, whole.size() - 1));
  std::uint64_t reads = 0;
  Json(file, utf8, [&reads](std::uint64_t number, std::uint64_t, std::size_t) {
    reads = number + 1;
    return false;
  });

  std::vector<std::pair<std::string, FailingRead>> cases;
  for (std::uint64_t offset = 0; offset <= file.size(); ++offset) {
    cases.emplace_back("reads from byte " + std::to_string(offset),
                       Touching(offset, UINT64_MAX));
  }
  for (std::uint64_t first = 0; first <= reads; ++first) {
    cases.emplace_back("read " + std::to_string(first) + " and those after it",
                       [first](std::uint64_t number, std::uint64_t,
                               std::size_t) { return number >= first; });
  }
  // Where the lines end, for the cases to reach each kind of place.
  std::set<std::string> ends;
  for (const auto& [what, fails] : cases) {
    SCOPED_TRACE(what);
    bool failed = false;
    const std::string json = Json(file, utf8, fails, &failed);
    ASSERT_TRUE(json.ends_with("\n")) << json;
    const std::string_view line =
        std::string_view(json).substr(0, json.size() - 1);
    ASSERT_EQ(line.find('\n'), std::string_view::npos) << json;
    ASSERT_EQ(JsonShape::Of(line), "") << json;
    if (!failed) {
      EXPECT_EQ(json, whole);
      continue;
    }
    const JsonValue value = *ParseJson(line);
    EXPECT_EQ(value.Find("status")->scalar, "unreadable");
    EXPECT_EQ(value.Find("problem")->scalar, "cannot read");
    EXPECT_EQ(Disagreement(value, whole_value), "") << json;
    const auto& listed = value.Find("database")->Find("records")->items;
    if (listed.empty() || listed.back().Find("fields")->items.empty()) {
      ends.insert("before a record's fields");
      continue;
    }
    const JsonValue& last = listed.back().Find("fields")->items.back();
    const JsonValue& whole_last =
        whole_value.Find("database")
            ->Find("records")
            ->items[listed.size() - 1]
            .Find("fields")
            ->items[listed.back().Find("fields")->items.size() - 1];
    if (last == whole_last) {
      ends.insert("after a whole field");
    } else if (last.Find("text")) {
      ends.insert(last.Find("text")->Find("text") ? "in a text's text"
                                                  : "in a text's bytes");
    } else {
      ends.insert("in the look at the sound");
    }
  }
  EXPECT_EQ(ends, (std::set<std::string>{
                      "after a whole field", "before a record's fields",
                      "in a text's bytes", "in a text's text",
                      "in the look at the sound"}));
}

TEST(JsonListingTest, DamagedAndUnreadableFilesAreOneObjectEach) {
  EXPECT_EQ(JsonDamaged("a\n.cvd", {.offset = 7, .problem = "it \"ends\""}),
            "{\"file\":{\"hex\":\"610a2e637664\",\"text\":\"a\\n.cvd\"},"
            "\"status\":\"damaged\",\"offset\":7,"
            "\"problem\":\"it \\\"ends\\\"\"}\n");
  EXPECT_EQ(JsonUnreadable("\xc2\x9b", "cannot open"),
            "{\"file\":{\"hex\":\"c29b\",\"text\":\"\\u009b\"},"
            "\"status\":\"unreadable\",\"problem\":\"cannot open\"}\n");
  // The system's words beside ours, escaped as any text is.
  EXPECT_EQ(JsonUnreadable("a", "cannot open", "No \"such\"\tfile"),
            "{\"file\":{\"hex\":\"61\",\"text\":\"a\"},"
            "\"status\":\"unreadable\",\"problem\":\"cannot open\","
            "\"reason\":\"No \\\"such\\\"\\tfile\"}\n");
  EXPECT_EQ(JsonVersion("cvdinfo", "1.2.3"),
            "{\"program\":\"cvdinfo\",\"version\":\"1.2.3\"}\n");
}

}  // namespace
}  // namespace belldb

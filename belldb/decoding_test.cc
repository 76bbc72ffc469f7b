// Unit tests of decoding stored texts: the system's converter or another,
// what does not decode kept as bytes, and characters cut by a piece's end.
#include "belldb/decoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text_conversion.h"

namespace belldb {
namespace {

// The system's converters, as the programs take them.
constexpr const TextConversion& kSystem = platform::kTextConversion;

TextEncoding Named(const std::string& name) {
  bool unknown = false;
  std::optional<TextEncoding> encoding = FindEncoding(name, kSystem, &unknown);
  EXPECT_TRUE(encoding) << name;
  return encoding ? std::move(*encoding) : TextEncoding{};
}

TEST(ShownTextTest, DecodesAndEscapesWhatIsNoCharacter) {
  const struct {
    std::string encoding;
    std::string stored;
    std::string shown;
  } kCases[] = {
      {"CP949", "\xba\xa7\xbc\xd2\xb8\xae", "벨소리"},
      {"CP932", "\x92\x85\x90\x4d\x89\xb9", "着信音"},
      {"SHIFT_JIS", "\x82\xa0", "あ"},
      {"CP1252", "Caf\xe9 \x80", "Café €"},
      {"UTF-8", "\xc5\x81\xc3\xb3\x64\xc5\xba", "Łódź"},
      // A lead byte with no second byte, and one with a wrong one.
      {"CP932", "\x82\xa0\x82", "あ\\x82"},
      {"CP932", "\x82\x20x", "\\x82 x"},
      {"UTF-8", "ok\xff\xc3", "ok\\xff\\xc3"},
      // glibc's CP949 takes the two bytes of a code it lacks before it
      // tells the fault: neither is lost.
      {"CP949", "A\xa2\xe8", "A\\xa2\\xe8"},
      // Controls that come out of the decoding are escaped too.
      {"UTF-8", "\x1b[2J\xc2\x9b\"\n", "\\x1b[2J\\u009b\\\"\\n"},
      // Beyond U+10FFFF, and five bytes long: no UTF-8.
      {"UTF-8",
       "a\xf4\x90\x80\x80"
       "b\xf7\xbf\xbf\xbf",
       "a\\xf4\\x90\\x80\\x80"
       "b\\xf7\\xbf\\xbf\\xbf"},
      // A converter may hold the last character back for a combining mark.
      {"CP1258", "Bell", "Bell"},
      {"CP1255", "\xf9\xec\xe5\xed", "שלום"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ShownText(Named(c.encoding), c.stored), c.shown)
        << c.encoding << ": " << c.shown;
  }
}

#ifndef _WIN32
// Of iconv's encodings that Windows has no code page for.
TEST(ShownTextTest, AByteThatIsNoCharacterIsNeverShownAsOne) {
  // An odd byte at the end of UTF-16, and a held-back character before a
  // byte that is none.
  EXPECT_EQ(ShownText(Named("UTF-16LE"), "ABC"), "䉁\\x43");
  EXPECT_EQ(ShownText(Named("UCS-4"), "\x7f\xff\xff\xff"),
            "\\x7f\\xff\\xff\\xff");
  EXPECT_EQ(ShownText(Named("CP1255"), "\xf9\xec\xe5\xed\xff\xf9"),
            "שלום\\xffש");
}

// Shifts between sets of characters, which Windows does not offer.
TEST(ShownTextTest, ShiftsAreShownUnlessTheCharactersNeedThem) {
  const struct {
    std::string encoding;
    std::string stored;
    std::string shown;
  } kCases[] = {
      // As iconv writes them: the characters alone.
      {"ISO-2022-JP", "\x1b$BF|K\\\x1b(B", "日本"},
      {"ISO-2022-JP", "a\x1b$BF|K\\\x1b(Bb", "a日本b"},
      {"ISO-2022-JP", "\x1b$BF|K\\", "日本"},  // no shift back at the end
      {"ISO-2022-KR", "\x1b$)C\x0eGQ1[\x0f a", "한글 a"},
      {"ISO-2022-CN",
       "a\x1b$)A\x0eVPND\x0f"
       "b\x0f",
       "a中文b"},
      {"UTF-7", "+AOk-", "é"},
      {"UTF-16",
       std::string("\xff\xfe"
                   "a\0",
                   4),
       "a"},
      {"IBM930", "\x0e\x45\x62\x45\x66\x0f", "日本"},
      // A shift that no character follows.
      {"ISO-2022-JP", "\x1b$B", "\\x1b\\x24\\x42"},
      {"ISO-2022-JP", "a\x1b$B", "a\\x1b\\x24\\x42"},
      {"ISO-2022-KR", "\x1b$)C", "\\x1b\\x24\\x29\\x43"},
      {"ISO-2022-KR",
       "\x1b$)C"
       "a\x0e",
       "a\\x0e"},
      {"UTF-16", "\xff\xfe", "\\xff\\xfe"},
      {"IBM930", "\x0e\x0f", "\\x0e\\x0f"},
      // Shifts that the characters after them do not need.
      {"ISO-2022-JP", "a\x1b(Bb", "a\\x1b\\x28\\x42b"},
      {"ISO-2022-JP", "a\x1b$B\x1b(Bb", "a\\x1b\\x24\\x42\\x1b\\x28\\x42b"},
      {"ISO-2022-JP", "\x1b$BF|\x1b$BK\\\x1b(B", "日\\x1b\\x24\\x42本"},
      {"ISO-2022-JP", "\x1b$BF|K\\\x1b$B\x1b(B", "日本\\x1b\\x24\\x42"},
      {"ISO-2022-KR", "\x1b$)C\x0eGQ\x0f\x0e\x0f", "한\\x0f\\x0e"},
      // Another shift into the same set is the characters' own.
      {"ISO-2022-JP", "\x1b$@F|K\\\x1b(B", "日本"},
      // A fault: the converter begins anew after it. In the set shifted to,
      // ")!" is none, though it would be ASCII.
      {"ISO-2022-JP", "\x1b$B)!", "\\x1b\\x24\\x42\\x29!"},
      {"ISO-2022-JP", "\x1b$BF|\xff\x1b(B", "日\\xff\\x1b\\x28\\x42"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ShownText(Named(c.encoding), c.stored), c.shown)
        << c.encoding << ": " << c.shown;
    EXPECT_EQ(DecodedText(Named(c.encoding), c.stored).has_value(),
              c.shown.find("\\x") == std::string::npos)
        << c.encoding << ": " << c.shown;
  }
}

std::string Repeated(std::string_view text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

TEST(DecodePieceTest, ShiftsAreJudgedAlikeWhereverPiecesEnd) {
  const TextEncoding jp = Named("ISO-2022-JP");
  const TextEncoding utf7 = Named("UTF-7");
  const TextEncoding cp1255 = Named("CP1255");
  const struct {
    const TextEncoding* encoding;
    std::string stored;
    std::string shown;
  } kCases[] = {
      {&jp, "a\x1b$BF|K\\\x1b(Bb\x1b(Bc\x1b$B",
       "a日本b\\x1b\\x28\\x42c\\x1b\\x24\\x42"},
      {&jp, "\x1b$BF|\x1b$B\x1b$BK\\\xff\x1b(B",
       "日\\x1b\\x24\\x42\\x1b\\x24\\x42本\\xff\\x1b\\x28\\x42"},
      // A long run of shifts, of which only the last is needed.
      {&jp, Repeated("\x1b(B", 40) + "\x1b$BF|",
       Repeated("\\x1b\\x28\\x42", 40) + "日"},
      // The last bits of a character written with the next.
      {&utf7, "a+AOkA6Q-b", "aééb"},
      // A letter held back for a combining mark, then a fault.
      {&cp1255, "\xf9\xff\xf9", "ש\\xffש"},
      {&cp1255,
       "\xf9"
       "a\xff",
       "שa\\xff"},
  };
  for (const auto& c : kCases) {
    for (std::size_t cut = 0; cut <= c.stored.size(); ++cut) {
      std::string shown;
      const DecodedOut out =
          ShownTo([&shown](std::string_view piece) { shown += piece; });
      TextDecoder decoder{c.encoding};
      const auto bytes = reinterpret_cast<const std::uint8_t*>(c.stored.data());
      DecodePiece(decoder, {bytes, cut}, false, out);
      DecodePiece(decoder, {bytes + cut, c.stored.size() - cut}, true, out);
      EXPECT_EQ(shown, c.shown) << "cut at " << cut;
    }
  }
}

TEST(EncodedTextTest, ShiftsBackAtTheEnd) {
  LookupTables tables;
  EXPECT_EQ(EncodedText("ISO-2022-JP", "\u65e5\u672c", kSystem, tables),
            "\x1b$BF|K\\\x1b(B");
}
#endif

TEST(ShownTextTest, WithoutAnEncodingOnlyAsciiIsText) {
  const TextEncoding ascii;
  EXPECT_EQ(ShownText(ascii, "B\xe9ll \x1b\"\\"), "B\\xe9ll \\x1b\\\"\\\\");
  EXPECT_EQ(DecodedText(ascii, "Bell \x01"), "Bell \x01");
  EXPECT_EQ(DecodedText(ascii, "B\xe9ll"), std::nullopt);
}

TEST(DecodedTextTest, IsTheTextOnlyWhenEveryByteDecodes) {
  EXPECT_EQ(DecodedText(Named("CP949"), "\xc7\xd1"), "한");
  EXPECT_EQ(DecodedText(Named("CP949"), "\xc7"), std::nullopt);
  EXPECT_EQ(DecodedText(Named("UTF-8"), "\xed\xa0\x80"), std::nullopt);
}

// A character that a piece's end cuts is decoded whole with the next.
TEST(DecodePieceTest, JoinsACharacterCutByAPiece) {
  const TextEncoding cp932 = Named("CP932");
  const std::string stored = "\x82\xa0\x82\xa2\x82\xa4";  // あいう
  for (std::size_t cut = 0; cut <= stored.size(); ++cut) {
    std::string text;
    int faults = 0;
    const DecodedOut out{
        .text = [&text](std::string_view utf8) { text += utf8; },
        .fault = [&faults](std::uint8_t) { ++faults; }};
    TextDecoder decoder{&cp932};
    const auto bytes = reinterpret_cast<const std::uint8_t*>(stored.data());
    DecodePiece(decoder, {bytes, cut}, false, out);
    DecodePiece(decoder, {bytes + cut, stored.size() - cut}, true, out);
    EXPECT_EQ(text, "あいう") << cut;
    EXPECT_EQ(faults, 0) << cut;
  }
}

// Converters of the test's own, which count those alive and the names
// asked for: ASCII alone, the rest faults, and no shifts.
int converters_alive = 0;
int encoders_alive = 0;
std::vector<std::string> names_asked;
bool encoder_opens = true;

class AsciiConverter final : public TextConverter {
 public:
  AsciiConverter() { ++converters_alive; }
  ~AsciiConverter() override { --converters_alive; }
  Conversion ToUtf8(std::span<const std::uint8_t> bytes, std::string& utf8,
                    bool) override {
    std::size_t taken = 0;
    while (taken < bytes.size() && bytes[taken] < 0x80) {
      utf8 += static_cast<char>(bytes[taken++]);
    }
    return {taken, taken < bytes.size()};
  }
  void Flush(std::string&) override {}
};

class AsciiEncoder final : public TextEncoder {
 public:
  AsciiEncoder() { ++encoders_alive; }
  ~AsciiEncoder() override { --encoders_alive; }
  bool Encode(std::string_view utf8, std::string& bytes) override {
    bytes += utf8;
    return true;
  }
  bool End(std::string&) override { return true; }
};

constexpr TextConversion kAsciiSystem = {
    [](const std::string& name, bool* unknown) {
      names_asked.push_back(name);
      *unknown = false;
      return std::unique_ptr<TextConverter>(new AsciiConverter);
    },
    [](const std::string&) {
      return encoder_opens ? std::unique_ptr<TextEncoder>(new AsciiEncoder)
                           : nullptr;
    }};

// The decoding takes whatever converters it is given, asks for none of a
// name that the system could read as more than a name, and frees them all:
// an encoder that tells no shifts at once, the converter with its encoding.
TEST(FindEncodingTest, TakesTheConvertersGivenAndFreesThem) {
  names_asked.clear();
  {
    bool unknown = true;
    const std::optional<TextEncoding> encoding =
        FindEncoding("X-ASCII", kAsciiSystem, &unknown);
    ASSERT_TRUE(encoding);
    EXPECT_EQ(encoding->shift_encoder, nullptr);
    EXPECT_EQ(converters_alive, 1);
    EXPECT_EQ(encoders_alive, 0);
    EXPECT_EQ(ShownText(*encoding, "Bell \xe9"), "Bell \\xe9");
  }
  EXPECT_EQ(converters_alive, 0);
  for (const std::string name : {"X-ASCII//IGNORE", "X ASCII", ""}) {
    bool unknown = false;
    EXPECT_FALSE(FindEncoding(name, kAsciiSystem, &unknown)) << name;
    EXPECT_TRUE(unknown) << name;
  }
  EXPECT_EQ(names_asked, std::vector<std::string>{"X-ASCII"});

  // Known, but with no encoder to be had now: no memory, not unknown.
  encoder_opens = false;
  bool unknown = true;
  EXPECT_FALSE(FindEncoding("X-ASCII", kAsciiSystem, &unknown));
  EXPECT_FALSE(unknown);
  encoder_opens = true;
  EXPECT_EQ(converters_alive, 0);
}

TEST(FindEncodingTest, KnowsTheSystemsNamesAndNoOthers) {
  for (const std::string name :
       {"CP932", "shift_jis", "EUC-KR", "CP936", "GBK", "BIG5", "CP950",
        "CP1250", "CP1258", "ISO-8859-2", "utf-8"}) {
    bool unknown = false;
    EXPECT_TRUE(FindEncoding(name, kSystem, &unknown)) << name;
  }
#ifdef _WIN32
  // Windows' code pages go by number too.
  for (const std::string name : {"949", "cp1252", "windows-1251"}) {
    bool unknown = false;
    EXPECT_TRUE(FindEncoding(name, kSystem, &unknown)) << name;
  }
#endif
  // A name with a suffix could make iconv drop what does not convert.
  for (const std::string name :
       {"", "NO-SUCH-ENCODING", "CP949//IGNORE", "UTF-8//TRANSLIT", "UTF 8"}) {
    bool unknown = false;
    EXPECT_FALSE(FindEncoding(name, kSystem, &unknown)) << name;
    EXPECT_TRUE(unknown) << name;
  }
}

TEST(EncodedTextTest, GivesTheBytesThatDecodeBackToTheText) {
  struct Case {
    std::string encoding;
    std::string text;
    std::string bytes;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"CP932", "\u3042\u30d9\u30eb", "\x82\xa0\x83\x78\x83\x8b"},
           {"EUC-KR", "\ubca8", "\xba\xa7"},
           {"CP1252", "Caf\u00e9 \u20ac", "Caf\xe9 \x80"},
           {"UTF-8", "\u00e9\U0001f514", "\u00e9\U0001f514"},
           {"CP1252", "", ""},
           // User-defined characters that iconv reads as Windows does.
           {"CP932", "\ue000\ue757", "\xf0\x40\xf9\xfc"},
           {"BIG5", "\uf6b1", "\xc6\xa1"},
       }) {
    LookupTables tables;
    EXPECT_EQ(EncodedText(c.encoding, c.text, kSystem, tables), c.bytes)
        << c.encoding;
  }
}

TEST(EncodedTextTest, LookupGivesWhatTheConverterGives) {
  for (const auto& [encoding, text] :
       std::initializer_list<std::pair<std::string, std::string>>{
           {"CP949", "\ubca8 Bell \ud55c\uae00"},
           {"BIG5", "\u9234\u8072"},
           {"CP1252", "Caf\u00e9 \u20ac"},
       }) {
    LookupTables tables;
    const std::optional<std::string> converted =
        EncodedText(encoding, text, kSystem, tables);
    ASSERT_TRUE(converted) << encoding;
    LookupTable table;
    EXPECT_EQ(EncodedByLookup(Named(encoding), text, table), converted);
    EXPECT_FALSE(EncodedByLookup(Named(encoding), "\u0101\u00e9", table));
  }
}

TEST(EncodedTextTest, RefusesACharacterThatHasNoBytes) {
  // Windows would stand in "a" for the first and "?" for the others; glibc
  // refuses them, musl stands in a "*".
  for (const auto& [encoding, text] :
       std::initializer_list<std::pair<std::string, std::string>>{
           {"CP1252", "\u0101"},
           {"CP1252", "Bell \u3042"},
           {"CP932", "\ubca8"},
           {"EUC-KR", "\u00e9"},
           {"CP1252//TRANSLIT", "\u3042"},
           // What Windows writes as a byte that iconv reads as none: a
           // control for an undefined byte, a private-use character for a
           // user-defined pair, the low seven bits of US-ASCII's.
           {"CP1252", "\u0081"},
           {"CP932", "\u0080"},
           {"CP949", "\ue05d"},
           {"CP936", "\ue000"},
           {"SHIFT_JIS", "\ue000"},
           {"ASCII", "Caf\u00e9"},
           {"NO-SUCH-ENCODING", "Bell"},
       }) {
    LookupTables tables;
    EXPECT_FALSE(EncodedText(encoding, text, kSystem, tables)) << encoding;
  }
}

}  // namespace
}  // namespace belldb

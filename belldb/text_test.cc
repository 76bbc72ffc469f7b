// Unit tests of the text helpers: escaping bytes so that any text prints
// safely, and counts with their nouns and verbs.
#include "belldb/text.h"

#include <gtest/gtest.h>

#include <string>

namespace belldb {
namespace {

TEST(EscapeTextTest, LeavesOnlyPrintableAsciiAsItIs) {
  const struct {
    std::string text;
    std::string escaped;
  } kCases[] = {
      {"Bell 1 ~!", "Bell 1 ~!"},
      {"say \"hi\" \\o/", "say \\\"hi\\\" \\\\o/"},
      {"one\r\ntwo\tthree\n", "one\\r\\ntwo\\tthree\\n"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
      {"\xe9t\xe9\xff", "\\xe9t\\xe9\\xff"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(EscapeText(c.text), c.escaped);
}

// Controls of every kind are escaped; all else, UTF-8 or not, stays.
TEST(ShownNameTest, EscapesControlsAndKeepsEverythingElse) {
  const struct {
    std::string name;
    std::string shown;
  } kCases[] = {
      {"song.mmf", "song.mmf"},
      {"C:\\bells\\\"a\".mmf", "C:\\bells\\\"a\".mmf"},
      {"x\x1b]0;t\a\x1b[2J\n.mmf", "x\\x1b]0;t\\x07\\x1b[2J\\n.mmf"},
      {"del\x7f", "del\\x7f"},
      // C1 in UTF-8, and raw outside a sequence; U+00A0 is no control.
      {"csi\xc2\x9b"
       "1m \xc2\x80\xc2\x9f\xc2\xa0",
       "csi\\u009b1m \\u0080\\u009f\xc2\xa0"},
      {"raw\x9b\x80\xa0\xff", "raw\\x9b\\x80\xa0\xff"},
      // A cut or overlong sequence is no character: its bytes stand alone.
      {"\xc2", "\xc2"},
      {"\xc1\x9b", "\xc1\\x9b"},
      {"\xe0\x82\x9b", "\xe0\\x82\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"벨소리 \xf0\x9f\x94\x94", "벨소리 \xf0\x9f\x94\x94"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ShownName(c.name), c.shown) << c.name;
}

TEST(ShownDecodedTextTest, EscapesControlsTheQuoteAndTheBackslash) {
  EXPECT_EQ(ShownDecodedText("\"한\" \\ \t\x1b\xc2\x9b é"),
            "\\\"한\\\" \\\\ \\t\\x1b\\u009b é");
}

TEST(Utf8SequenceLengthTest, TellsWholeSequencesOnly) {
  EXPECT_EQ(Utf8SequenceLength("a"), 1u);
  EXPECT_EQ(Utf8SequenceLength("é!"), 2u);
  EXPECT_EQ(Utf8SequenceLength("한"), 3u);
  EXPECT_EQ(Utf8SequenceLength("\xf4\x8f\xbf\xbf"), 4u);  // U+10FFFF
  for (const std::string_view none :
       {"", "\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xe2\x82"}) {
    EXPECT_EQ(Utf8SequenceLength(none), 0u) << EscapeText(none);
  }
}

TEST(SecondsOfTest, GivesThreeDecimals) {
  EXPECT_EQ(SecondsOf(0), "0.000");
  EXPECT_EQ(SecondsOf(256), "0.256");
  EXPECT_EQ(SecondsOf(600005), "600.005");
}

TEST(CountedTest, TakesThePluralUnlessTheCountIsOne) {
  EXPECT_EQ(Counted(0, "byte"), "0 bytes");
  EXPECT_EQ(Counted(1, "byte"), "1 byte");
  EXPECT_EQ(Counted(4294967295, "byte"), "4294967295 bytes");
  EXPECT_EQ(Counted(1, "property", "properties"), "1 property");
  EXPECT_EQ(Counted(10, "property", "properties"), "10 properties");
}

TEST(CountedVerbTest, TakesAnSOnlyWhenTheCountIsOne) {
  EXPECT_EQ(CountedVerb(0, "remain"), "0 remain");
  EXPECT_EQ(CountedVerb(1, "remain"), "1 remains");
  EXPECT_EQ(CountedVerb(2, "follow"), "2 follow");
}

}  // namespace
}  // namespace belldb

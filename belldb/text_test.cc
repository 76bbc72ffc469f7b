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

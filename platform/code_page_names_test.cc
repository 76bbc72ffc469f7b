// The code pages that --encoding's names stand for on Windows: iconv's
// names, case aside, and numbers alone or after a prefix; nothing else.
#include "platform/code_page_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace platform {
namespace {

TEST(CodePageNamedTest, KnowsIconvsNamesAndNumbers) {
  const struct {
    std::string_view name;
    unsigned number;
    unsigned instead;
  } kCases[] = {
      {"UTF-8", kUtf8CodePage, 0},
      {"utf8", kUtf8CodePage, 0},
      {"Shift_JIS", 932, 0},
      {"sjis", 932, 0},
      {"windows-31j", 932, 0},
      {"EUC-JP", 20932, 0},
      // Wine lacks EUC-KR's own code page; 949 reads its bytes alike.
      {"EUC-KR", 51949, 949},
      {"euckr", 51949, 949},
      {"UHC", 949, 0},
      {"gb2312", 936, 0},
      {"BIG5", 950, 0},
      {"KOI8-U", 21866, 0},
      {"ascii", 20127, 0},
      {"latin1", 28591, 0},
      {"ISO-8859-15", 28605, 0},
      {"iso8859-2", 28592, 0},  // as glibc's iconv -l spells them
      {"949", 949, 0},
      {"cp1252", 1252, 0},
      {"WINDOWS-1251", 1251, 0},
      {"ibm437", 437, 0},
      {"CP65001", 65001, 0},
      {"00437", 437, 0},
      {"99999", 99999, 0},
  };
  for (const auto& c : kCases) {
    const std::optional<NamedCodePage> named = CodePageNamed(c.name);
    ASSERT_TRUE(named) << c.name;
    EXPECT_EQ(named->number, c.number) << c.name;
    EXPECT_EQ(named->instead, c.instead) << c.name;
  }
}

TEST(CodePageNamedTest, TellsWhetherIconvReadsTheExtensions) {
  // glibc's SHIFT_JIS lacks CP932's extensions; its BIG5 has CP950's
  // user-defined characters.
  for (const std::string_view name :
       {"SHIFT_JIS", "shift-jis", "SJIS", "MS_KANJI"}) {
    EXPECT_FALSE(CodePageNamed(name)->extended) << name;
  }
  for (const std::string_view name :
       {"CP932", "WINDOWS-31J", "932", "BIG5", "CP950", "4"}) {
    EXPECT_TRUE(CodePageNamed(name)->extended) << name;
  }
}

TEST(CodePageNamedTest, KnowsNoOtherName) {
  for (const std::string_view name :
       {"", "CP", "WINDOWS-", "IBM", "UTF-16", "ISO-8859-16", "ISO8859-",
        "CP-1252", "CP 1252", "1252 ", "+1252", "0x4E4", "123456", "CP123456",
        "CP12a", "SHIFT_JIS2004", "EUC-KR\n",
        // The machine's own code pages, which differ from one to another.
        "0", "1", "2", "3", "CP0", "cp3", "WINDOWS-1", "IBM2", "00003"}) {
    EXPECT_EQ(CodePageNamed(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace platform

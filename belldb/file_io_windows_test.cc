// Names between UTF-16, as Windows holds them, and the programs' UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "belldb/file_io.h"

namespace belldb {
namespace {

TEST(Utf8FromWideTest, GivesEachCharacterItsUtf8Bytes) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } kCases[] = {
      {L"", ""},
      {L"song.mmf", "song.mmf"},
      {L"caf\u00e9", "caf\xc3\xa9"},
      {L"\u8868", "\xe8\xa1\xa8"},                // 95 5C in code page 932
      {L"\U0001F514", "\xf0\x9f\x94\x94"},        // a surrogate pair
      {std::wstring(1, 0xD800), "\xed\xa0\x80"},  // unpaired surrogates
      {std::wstring{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8) << c.utf8;
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
  }
}

// Never made by the programs, but a byte that is no UTF-8 must not become
// ASCII: "\xaf" and the overlong "\xc0\xaf" would otherwise be "/".
TEST(WideFromUtf8Test, ReplacesWhatIsNoUtf8) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } kCases[] = {
      {"\xaf", L"\uFFFD"},
      {"\xc0\xaf", L"\uFFFD"},
      {"\xc3/", L"\uFFFD/"},
      {"\xe8\xa1", L"\uFFFD"},
      {"\xf8\x80", L"\uFFFD"},
      {"\xf4\x90\x80\x80", L"\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide) << c.utf8;
  }
}

}  // namespace
}  // namespace belldb

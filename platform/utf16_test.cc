// UTF-16, as Windows holds names, and UTF-8: every name comes back exactly,
// unpaired surrogates too, and bytes that are no UTF-8 never become ASCII.
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <iconv.h>
#endif

namespace platform {
namespace {

TEST(Utf8FromUtf16Test, GivesEachCharacterItsUtf8Bytes) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } kCases[] = {
      {u"", ""},
      {u"song.mmf", "song.mmf"},
      {u"caf\u00e9", "caf\xc3\xa9"},
      {u"\u8868", "\xe8\xa1\xa8"},                  // 95 5C in code page 932
      {u"\U0001F514", "\xf0\x9f\x94\x94"},          // a surrogate pair
      {std::u16string(1, 0xD800), "\xed\xa0\x80"},  // unpaired surrogates
      {std::u16string{0xDC00, 0xD800}, "\xed\xb0\x80\xed\xa0\x80"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
#ifdef _WIN32
    const std::wstring wide(c.utf16.begin(), c.utf16.end());
    EXPECT_EQ(Utf8FromWide(wide), c.utf8) << c.utf8;
    EXPECT_EQ(WideFromUtf8(c.utf8), wide) << c.utf8;
#endif
  }
}

// Any run of UTF-16 units comes back as it was, however its surrogates
// pair: here every run of up to three units of those at the edges of
// UTF-8's lengths and of the surrogates' ranges.
TEST(Utf8FromUtf16Test, BringsEveryRunOfUnitsBack) {
  const char16_t kUnits[] = {0x0000, 0x002F, 0x007F, 0x0080, 0x07FF,
                             0x0800, 0xD7FF, 0xD800, 0xDBFF, 0xDC00,
                             0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  std::vector<std::u16string> runs = {u""};
  for (std::size_t from = 0; from < runs.size() && runs[from].size() < 3;
       ++from) {
    for (const char16_t unit : kUnits) runs.push_back(runs[from] + unit);
  }
  for (const std::u16string& run : runs) {
    const std::string utf8 = Utf8FromUtf16(run);
    EXPECT_EQ(Utf16FromUtf8(utf8), run) << utf8;
  }
}

// Never made by the programs, but a byte that is no UTF-8 must not become
// ASCII: "\xaf" and the overlong "\xc0\xaf" would otherwise be "/".
TEST(Utf16FromUtf8Test, ReplacesWhatIsNoUtf8) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } kCases[] = {
      {"\xaf", u"\uFFFD"},
      {"\xc0\xaf", u"\uFFFD"},
      {"\xc3/", u"\uFFFD/"},
      {"\xe8\xa1", u"\uFFFD"},
      {"\xf8\x80", u"\uFFFD"},
      {"\xf4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Utf16FromUtf8(c.utf8), c.utf16) << c.utf8;
#ifdef _WIN32
    EXPECT_EQ(WideFromUtf8(c.utf8),
              std::wstring(c.utf16.begin(), c.utf16.end()))
        << c.utf8;
#endif
  }
}

#ifndef _WIN32
// `bytes` converted by iconv from `from` to `to`, whole.
std::string Iconv(const char* from, const char* to, const std::string& bytes) {
  const iconv_t converter = iconv_open(to, from);
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  std::string converted(bytes.size() * 2, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* out = converted.data();
  std::size_t out_left = converted.size();
  EXPECT_NE(iconv(converter, &in, &in_left, &out, &out_left),
            static_cast<std::size_t>(-1));
  iconv_close(converter);
  EXPECT_EQ(in_left, 0u);
  converted.resize(converted.size() - out_left);
  return converted;
}

// Every character there is, against iconv as the oracle of both forms.
TEST(Utf8FromUtf16Test, ConvertsEveryCharacterAsIconvDoes) {
  std::string utf32;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    for (int i = 0; i < 4; ++i) utf32 += static_cast<char>(c >> (8 * i));
  }
  const std::string utf8 = Iconv("UTF-32LE", "UTF-8", utf32);
  const std::string utf16_bytes = Iconv("UTF-32LE", "UTF-16LE", utf32);
  std::u16string utf16;
  for (std::size_t at = 0; at + 1 < utf16_bytes.size(); at += 2) {
    utf16 += static_cast<char16_t>(
        static_cast<unsigned char>(utf16_bytes[at]) |
        static_cast<unsigned char>(utf16_bytes[at + 1]) << 8);
  }
  EXPECT_TRUE(Utf8FromUtf16(utf16) == utf8);
  EXPECT_TRUE(Utf16FromUtf8(utf8) == utf16);
}
#endif

}  // namespace
}  // namespace platform

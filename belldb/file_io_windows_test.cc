// Names between UTF-16, as Windows holds them, and the programs' UTF-8; the
// wildcards' patterns, and the paths that open what they find.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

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

// The system's search matches short names as well, by which all of
// "song.cvdold", "song.cvd~" and "d.cvdx" end in ".CVD": only the long name
// may decide.
TEST(MatchesPatternTest, MatchesLongNamesWithCaseAside) {
  const struct {
    std::wstring_view pattern;
    std::wstring_view name;
    bool matches;
  } kCases[] = {
      {L"*", L"song.cvd", true},
      {L"*", L"trail.", true},
      {L"*.cvd", L"song.cvd", true},
      {L"*.cvd", L"SONG.CVD", true},
      {L"*.CVD", L"a.b.cvd", true},
      {L"*.cvd", L".cvd", true},
      {L"*.cvd", L"song.cvdold", false},
      {L"*.cvd", L"song.cvd~", false},
      {L"*.cvd", L"d.cvdx", false},
      {L"*.cvd", L"x.cvd.", false},
      {L"*.cvd", L"x.cvd ", false},
      {L"*.cvd", L"song.mmf", false},
      {L"?.cvd", L"a.cvd", true},
      {L"?.cvd", L"\u00e9.cvd", true},
      {L"?.cvd", L"ab.cvd", false},
      {L"?.cvd", L".cvd", false},
      {L"song*", L"song", true},
      {L"song*", L"Song.cvd.", true},
      {L"song*", L"son", false},
      {L"song*", L"my song", false},
      {L"s*g*.c?d", L"sing along.cvd", true},
      {L"s*g*.c?d", L"sing along.cvdx", false},
      {L"*a*a", L"banana", true},
      {L"*a*a", L"banan", false},
      {L"\u00c9T\u00c9.*", L"\u00e9t\u00e9.cvd", true},
      // A final ".*" may match nothing, as in Windows.
      {L"*.*", L"notes", true},
      {L"*.*", L"a.b", true},
      {L"song.*", L"song", true},
      {L"song.*", L"songs", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches)
        << Utf8FromWide(c.pattern) << " " << Utf8FromWide(c.name);
  }
}

// A trailing dot or space stays the file's own.
TEST(VerbatimPathTest, OpensThePathAsItIs) {
  const struct {
    std::wstring_view full;
    std::wstring_view verbatim;
  } kCases[] = {
      {L"C:\\music\\x.cvd.", L"\\\\?\\C:\\music\\x.cvd."},
      {L"\\\\server\\share\\x.cvd ", L"\\\\?\\UNC\\server\\share\\x.cvd "},
      {L"\\\\.\\C:\\music\\x.cvd.", L"\\\\?\\C:\\music\\x.cvd."},
      {L"\\\\?\\C:\\music\\x.cvd.", L"\\\\?\\C:\\music\\x.cvd."},
      {L"\\\\?\\UNC\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(VerbatimPath(c.full), c.verbatim) << Utf8FromWide(c.full);
  }
}

}  // namespace
}  // namespace belldb

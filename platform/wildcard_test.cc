// The wildcards' patterns, matched against long names, and the paths that
// open what they find; on Windows with the system's comparison of names too.
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/utf16.h"
#ifdef _WIN32
#include "platform/names.h"
#endif

namespace platform {
namespace {

// Case aside in ASCII and Latin-1, as Windows has it there: enough for the
// names below.
bool SameWithCaseAside(char16_t a, char16_t b) {
  const auto upper = [](char16_t c) {
    const bool lower = (c >= u'a' && c <= u'z') ||
                       (c >= u'\u00e0' && c <= u'\u00fe' && c != u'\u00f7');
    return lower ? static_cast<char16_t>(c - 0x20) : c;
  };
  return upper(a) == upper(b);
}

// The system's search matches short names as well, by which all of
// "song.cvdold", "song.cvd~" and "d.cvdx" end in ".CVD": only the long name
// may decide.
TEST(MatchesPatternTest, MatchesLongNamesWithCaseAside) {
  const struct {
    std::u16string_view pattern;
    std::u16string_view name;
    bool matches;
  } kCases[] = {
      {u"*", u"song.cvd", true},
      {u"*", u"trail.", true},
      {u"*.cvd", u"song.cvd", true},
      {u"*.cvd", u"SONG.CVD", true},
      {u"*.CVD", u"a.b.cvd", true},
      {u"*.cvd", u".cvd", true},
      {u"*.cvd", u"song.cvdold", false},
      {u"*.cvd", u"song.cvd~", false},
      {u"*.cvd", u"d.cvdx", false},
      {u"*.cvd", u"x.cvd.", false},
      {u"*.cvd", u"x.cvd ", false},
      {u"*.cvd", u"song.mmf", false},
      {u"?.cvd", u"a.cvd", true},
      {u"?.cvd", u"\u00e9.cvd", true},
      {u"?.cvd", u"ab.cvd", false},
      {u"?.cvd", u".cvd", false},
      {u"song*", u"song", true},
      {u"song*", u"Song.cvd.", true},
      {u"song*", u"son", false},
      {u"song*", u"my song", false},
      {u"s*g*.c?d", u"sing along.cvd", true},
      {u"s*g*.c?d", u"sing along.cvdx", false},
      {u"*a*a", u"banana", true},
      {u"*a*a", u"banan", false},
      {u"\u00c9T\u00c9.*", u"\u00e9t\u00e9.cvd", true},
      // A final ".*" may match nothing, as in Windows.
      {u"*.*", u"notes", true},
      {u"*.*", u"a.b", true},
      {u"song.*", u"song", true},
      {u"song.*", u"songs", false},
  };
  for (const auto& c : kCases) {
    const std::string shown =
        Utf8FromUtf16(c.pattern) + " " + Utf8FromUtf16(c.name);
    EXPECT_EQ(MatchesPattern(c.pattern, c.name, SameWithCaseAside), c.matches)
        << shown;
#ifdef _WIN32
    EXPECT_EQ(MatchesPattern(std::wstring(c.pattern.begin(), c.pattern.end()),
                             std::wstring(c.name.begin(), c.name.end())),
              c.matches)
        << shown;
#endif
  }
}

// Whether `name` matches `pattern` when every way that its stars could
// take characters is tried, with the final ".*" that may match nothing.
bool MatchesByTryingAll(std::u16string_view pattern, std::u16string_view name) {
  if (name.empty()) {
    std::u16string_view rest = pattern;
    while (rest.starts_with(u'*')) rest.remove_prefix(1);
    if (rest.starts_with(u".*")) rest.remove_prefix(2);
    while (rest.starts_with(u'*')) rest.remove_prefix(1);
    return rest.empty();
  }
  if (pattern.empty()) return false;
  if (pattern[0] == u'*') {
    return MatchesByTryingAll(pattern.substr(1), name) ||
           MatchesByTryingAll(pattern, name.substr(1));
  }
  return (pattern[0] == u'?' || SameWithCaseAside(pattern[0], name[0])) &&
         MatchesByTryingAll(pattern.substr(1), name.substr(1));
}

// Only the last star passed ever takes more: every pattern and name of up
// to five characters of a small alphabet is matched as trying all ways
// would match it.
TEST(MatchesPatternTest, NeedsToRetakeOnlyTheLastStar) {
  const auto all_of_length = [](std::u16string_view alphabet,
                                std::size_t longest) {
    std::vector<std::u16string> all = {u""};
    for (std::size_t from = 0; from < all.size() && all[from].size() < longest;
         ++from) {
      for (const char16_t c : alphabet) all.push_back(all[from] + c);
    }
    return all;
  };
  const std::vector<std::u16string> patterns = all_of_length(u"a.*?", 5);
  const std::vector<std::u16string> names = all_of_length(u"aA.", 5);
  for (const std::u16string& pattern : patterns) {
    for (const std::u16string& name : names) {
      ASSERT_EQ(MatchesPattern(pattern, name, SameWithCaseAside),
                MatchesByTryingAll(pattern, name))
          << Utf8FromUtf16(pattern) << " " << Utf8FromUtf16(name);
    }
  }
}

// A trailing dot or space stays the file's own.
TEST(VerbatimPathTest, OpensThePathAsItIs) {
  const struct {
    std::u16string_view full;
    std::u16string_view verbatim;
  } kCases[] = {
      {u"C:\\music\\x.cvd.", u"\\\\?\\C:\\music\\x.cvd."},
      {u"\\\\server\\share\\x.cvd ", u"\\\\?\\UNC\\server\\share\\x.cvd "},
      {u"\\\\.\\C:\\music\\x.cvd.", u"\\\\?\\C:\\music\\x.cvd."},
      {u"\\\\?\\C:\\music\\x.cvd.", u"\\\\?\\C:\\music\\x.cvd."},
      {u"\\\\?\\UNC\\server\\share\\x", u"\\\\?\\UNC\\server\\share\\x"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(VerbatimPath(c.full), c.verbatim) << Utf8FromUtf16(c.full);
#ifdef _WIN32
    EXPECT_EQ(VerbatimPath(std::wstring(c.full.begin(), c.full.end())),
              std::wstring(c.verbatim.begin(), c.verbatim.end()))
        << Utf8FromUtf16(c.full);
#endif
  }
}

}  // namespace
}  // namespace platform

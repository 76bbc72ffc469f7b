// What only Windows can tell of the wildcards: its comparison of names with
// case aside, beyond the letters that the portable tests know.
#include <gtest/gtest.h>

#include <string_view>

#include "platform/names.h"
#include "platform/utf16.h"

namespace platform {
namespace {

TEST(MatchesPatternOnWindowsTest, TakesCaseAsideAsWindowsDoes) {
  const struct {
    std::wstring_view pattern;
    std::wstring_view name;
    bool matches;
  } kCases[] = {
      {L"\u041f\u0415\u0421\u041d\u042f.*",
       L"\u043f\u0435\u0441\u043d\u044f.cvd", true},  // Cyrillic
      {L"\u0391*", L"\u03b1.cvd", true},              // Greek
      {L"\uff21.cvd", L"\uff41.CVD", true},           // fullwidth Latin
      {L"strasse.*", L"stra\u00dfe.cvd", false},      // no letter becomes two
      {L"a.cvd", L"\u00e1.cvd", false},               // nor loses its accent
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches)
        << Utf8FromWide(c.pattern) << " " << Utf8FromWide(c.name);
  }
}

}  // namespace
}  // namespace platform

// Unit tests of the words of a suggested command, quoted for each shell.
// The end-to-end suite pastes them into bash and cmd.
#include "belldb/shell_word.h"

#include <gtest/gtest.h>

#include <string>

namespace belldb {
namespace {

TEST(ShownShellWordTest, QuotesForEachShell) {
  const struct {
    std::string word;
    std::string posix;
    bool posix_exact;
    std::string windows;
    bool windows_exact;
  } kCases[] = {
      {"song.mmf", "song.mmf", true, "song.mmf", true},
      {"a-b_c/d+e,f:g@h%i", "a-b_c/d+e,f:g@h%i", true,
       "\"a-b_c/d+e,f:g@h\\x25i\"", false},
      {"C:\\bells\\", "'C:\\bells\\'", true, "C:\\bells\\", true},
      {"1e3", "1e3", true, "\"1e3\"", true},
      {"-x", "-x", true, "\"-x\"", true},
      {"My Bell", "'My Bell'", true, "\"My Bell\"", true},
      {"", "''", true, "\"\"", false},
      {"it's", "'it'\\''s'", true, "\"it's\"", true},
      {"My\"", "'My\"'", true, "\"My\\x22\"", false},
      {"$(touch x) `id` ${HOME}", "'$(touch x) `id` ${HOME}'", true,
       "\"\\x24(touch x) \\x60id\\x60 \\x24{HOME}\"", false},
      {"a;b&c|d>e<f*g?h~i!j#k=l^m", "'a;b&c|d>e<f*g?h~i!j#k=l^m'", true,
       "\"a;b&c|d>e<f*g?h~i\\x21j#k=l^m\"", false},
      {"%PATH%", "%PATH%", true, "\"\\x25PATH\\x25\"", false},
      {"My Bell\\", "'My Bell\\'", true, "\"My Bell\\\"", false},
      {"\xeb\xb2\xa8 \xc3\xa9", "'\xeb\xb2\xa8 \xc3\xa9'", true,
       "\"\xeb\xb2\xa8 \xc3\xa9\"", true},
      // PowerShell's typographic double quotes end a string as '"' does;
      // its typographic single quotes mean nothing in double quotes.
      {"\xe2\x80\x9c"
       "a\xe2\x80\x9d"
       "b\xe2\x80\x9e"
       "c\xe2\x80\x98",
       "'\xe2\x80\x9c"
       "a\xe2\x80\x9d"
       "b\xe2\x80\x9e"
       "c\xe2\x80\x98'",
       true,
       "\"\\u201c"
       "a\\u201d"
       "b\\u201e"
       "c\xe2\x80\x98\"",
       false},
      // Shown with escapes, or as bytes that are no UTF-8: never exact.
      {"a\nb", "'a\\nb'", false, "\"a\\nb\"", false},
      {"\x1b[2J'", "'\\x1b[2J'\\'''", false, "\"\\x1b[2J'\"", false},
      {"\xff", "'\xff'", false, "\"\xff\"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.word);
    const ShellWord posix = ShownShellWord(c.word, Shell::kPosix);
    EXPECT_EQ(posix.text, c.posix);
    EXPECT_EQ(posix.exact, c.posix_exact);
    const ShellWord windows = ShownShellWord(c.word, Shell::kWindows);
    EXPECT_EQ(windows.text, c.windows);
    EXPECT_EQ(windows.exact, c.windows_exact);
  }
}

}  // namespace
}  // namespace belldb

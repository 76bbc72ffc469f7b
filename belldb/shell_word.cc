// Quoting a suggested command's words for a shell.
#include "belldb/shell_word.h"

#include <algorithm>
#include <cstddef>

#include "belldb/text.h"

namespace belldb {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True when `word` needs no quotes: it holds nothing that the shell reads
// as anything but itself.
bool StaysBare(std::string_view word, Shell shell) {
  if (word.empty()) return false;
  if (shell == Shell::kWindows && !IsAsciiLetter(word.front())) return false;
  const std::string_view others =
      shell == Shell::kPosix ? "._-/+,:@%" : "._-/\\:";
  return std::all_of(word.begin(), word.end(), [others](char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') ||
           others.find(c) != std::string_view::npos;
  });
}

// Inside single quotes a POSIX shell acts on nothing but the closing quote.
std::string PosixQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// In double quotes, with what cmd or PowerShell would act on there
// escaped; `*escaped` tells whether anything was.
std::string WindowsQuoted(std::string_view text, bool* escaped) {
  // PowerShell's typographic double quotes, U+201C, U+201D and U+201E, are
  // these two bytes and 0x9c, 0x9d or 0x9e in UTF-8.
  constexpr std::string_view kTypographicQuoteLead = "\xe2\x80";
  std::string quoted = "\"";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (std::string_view("\"%!$`").find(c) != std::string_view::npos) {
      quoted += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
      *escaped = true;
      continue;
    }
    if (text.substr(at, 2) == kTypographicQuoteLead && at + 2 < text.size()) {
      const auto last = static_cast<unsigned char>(text[at + 2]);
      if (last >= 0x9c && last <= 0x9e) {
        quoted += {'\\', 'u', '2', '0', '1', kHexDigits[last - 0x90]};
        *escaped = true;
        at += 2;
        continue;
      }
    }
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

ShellWord ShownShellWord(std::string_view word, Shell shell) {
  if (StaysBare(word, shell)) return {std::string(word), true};
  const std::string shown = ShownName(word);
  const bool as_typed = shown == word && IsUtf8(word);
  if (shell == Shell::kPosix) return {PosixQuoted(shown), as_typed};
  bool escaped = false;
  std::string quoted = WindowsQuoted(shown, &escaped);
  const bool exact =
      as_typed && !escaped && !word.empty() && word.back() != '\\';
  return {std::move(quoted), exact};
}

}  // namespace belldb

// The names that a wildcard finds on Windows: which long names match its
// pattern, and the path that opens each exactly as it is.
#include <cstddef>
#include <string>
#include <string_view>

#include "belldb/platform_win32.h"

namespace belldb {

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  const auto same = [](wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  };
  // Each character of the name is matched in turn; on a mismatch, the last
  // "*" passed takes one character more, and the rest is tried again from
  // there. Earlier stars need never take more.
  std::size_t at = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t star_taken = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (at < pattern.size() && pattern[at] == L'*') {
      star = at++;
      star_taken = i;
    } else if (at < pattern.size() &&
               (pattern[at] == L'?' || same(pattern[at], name[i]))) {
      ++at;
      ++i;
    } else if (star != std::wstring_view::npos) {
      at = star + 1;
      i = ++star_taken;
    } else {
      return false;
    }
  }
  // What is left must match nothing: stars, or as in Windows a final ".*".
  const auto skip_stars = [&] {
    while (at < pattern.size() && pattern[at] == L'*') ++at;
  };
  skip_stars();
  if (pattern.substr(at).starts_with(L".*")) {
    at += 2;
    skip_stars();
  }
  return at == pattern.size();
}

std::wstring VerbatimPath(std::wstring_view full) {
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  constexpr std::wstring_view kDevice = L"\\\\.\\";
  constexpr std::wstring_view kShare = L"\\\\";
  if (full.starts_with(kVerbatim)) return std::wstring(full);
  // A \\.\ path is read as a plain one is, trimmed.
  if (full.starts_with(kDevice)) {
    return std::wstring(kVerbatim).append(full.substr(kDevice.size()));
  }
  if (full.starts_with(kShare)) {
    return std::wstring(kVerbatim).append(L"UNC\\").append(
        full.substr(kShare.size()));
  }
  return std::wstring(kVerbatim).append(full);
}

}  // namespace belldb

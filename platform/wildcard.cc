// The names that a wildcard finds on Windows: which long names match its
// pattern, and the path that opens each exactly as it is.
#include "platform/wildcard.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
namespace {

// Written once for both types of UTF-16 units, char16_t and, on Windows,
// wchar_t.
template <typename Unit>
bool Matches(std::basic_string_view<Unit> pattern,
             std::basic_string_view<Unit> name, bool (*same)(Unit, Unit)) {
  // Each character of the name is matched in turn; on a mismatch, the last
  // "*" passed takes one character more, and the rest is tried again from
  // there. Earlier stars need never take more.
  std::size_t at = 0;
  std::size_t star = std::basic_string_view<Unit>::npos;
  std::size_t star_taken = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (at < pattern.size() && pattern[at] == '*') {
      star = at++;
      star_taken = i;
    } else if (at < pattern.size() &&
               (pattern[at] == '?' || same(pattern[at], name[i]))) {
      ++at;
      ++i;
    } else if (star != std::basic_string_view<Unit>::npos) {
      at = star + 1;
      i = ++star_taken;
    } else {
      return false;
    }
  }
  // What is left must match nothing: stars, or as in Windows a final ".*".
  const auto skip_stars = [&] {
    while (at < pattern.size() && pattern[at] == '*') ++at;
  };
  skip_stars();
  if (pattern.size() - at >= 2 && pattern[at] == '.' &&
      pattern[at + 1] == '*') {
    at += 2;
    skip_stars();
  }
  return at == pattern.size();
}

// `ascii` in UTF-16 units of type `Unit`.
template <typename Unit>
std::basic_string<Unit> Ascii(std::string_view ascii) {
  return std::basic_string<Unit>(ascii.begin(), ascii.end());
}

template <typename Unit>
std::basic_string<Unit> Verbatim(std::basic_string_view<Unit> full) {
  std::basic_string<Unit> verbatim = Ascii<Unit>("\\\\?\\");
  const std::basic_string<Unit> device = Ascii<Unit>("\\\\.\\");
  const std::basic_string<Unit> share = Ascii<Unit>("\\\\");
  if (full.starts_with(verbatim)) return std::basic_string<Unit>(full);
  // A \\.\ path is read as a plain one is, trimmed.
  if (full.starts_with(device)) {
    return verbatim.append(full.substr(device.size()));
  }
  if (full.starts_with(share)) {
    return verbatim.append(Ascii<Unit>("UNC\\"))
        .append(full.substr(share.size()));
  }
  return verbatim.append(full);
}

}  // namespace

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name,
                    bool (*same)(char16_t, char16_t)) {
  return Matches(pattern, name, same);
}

std::u16string VerbatimPath(std::u16string_view full) { return Verbatim(full); }

#ifdef _WIN32
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name,
                    bool (*same)(wchar_t, wchar_t)) {
  return Matches(pattern, name, same);
}

std::wstring VerbatimPath(std::wstring_view full) { return Verbatim(full); }
#endif

}  // namespace platform

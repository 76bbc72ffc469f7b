// UTF-16, as Windows holds names, and UTF-8, as the programs do, converted
// losslessly: an unpaired surrogate is carried as WTF-8 carries it.
#include "platform/utf16.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {
namespace {

bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-8: a lead byte that tells how many continuation bytes follow, each of
// which carries six more bits of the character.
constexpr unsigned char kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
constexpr char32_t kLeastOfLength[] = {0x00, 0x80, 0x800, 0x10000};
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(std::string& utf8, char32_t c) {
  const int continuations = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  utf8 +=
      static_cast<char>(kLeadMarks[continuations] | (c >> (6 * continuations)));
  for (int k = continuations - 1; k >= 0; --k) {
    utf8 += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
}

// Written once for both types of UTF-16 units, char16_t and, on Windows,
// wchar_t.
template <typename Unit>
std::string Utf8From(std::basic_string_view<Unit> utf16) {
  std::string utf8;
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A surrogate pair is one character beyond the first 65536.
    if (IsHighSurrogate(c) && i + 1 < utf16.size() &&
        IsLowSurrogate(utf16[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    AppendUtf8(utf8, c);
  }
  return utf8;
}

template <typename Unit>
std::basic_string<Unit> Utf16From(std::string_view utf8) {
  std::basic_string<Unit> utf16;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(utf8[i]);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = byte(i++);
    const int continuations = lead >= 0xF0   ? 3
                              : lead >= 0xE0 ? 2
                              : lead >= 0xC0 ? 1
                                             : 0;
    char32_t c = lead & kLeadBits[continuations];
    int taken = 0;
    while (taken < continuations && i < utf8.size() &&
           IsContinuation(byte(i))) {
      c = c << 6 | (byte(i++) & 0x3F);
      ++taken;
    }
    // A stray, cut-short or overlong sequence never stands for ASCII, such
    // as a "/".
    if (IsContinuation(lead) || lead >= 0xF8 || taken < continuations ||
        c < kLeastOfLength[continuations] || c > 0x10FFFF) {
      c = kReplacementCharacter;
    }
    if (c < 0x10000) {
      utf16 += static_cast<Unit>(c);
    } else {
      utf16 += static_cast<Unit>(0xD800 + ((c - 0x10000) >> 10));
      utf16 += static_cast<Unit>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return utf16;
}

}  // namespace

std::string Utf8FromUtf16(std::u16string_view utf16) { return Utf8From(utf16); }

std::u16string Utf16FromUtf8(std::string_view utf8) {
  return Utf16From<char16_t>(utf8);
}

#ifdef _WIN32
std::string Utf8FromWide(std::wstring_view wide) { return Utf8From(wide); }

std::wstring WideFromUtf8(std::string_view utf8) {
  return Utf16From<wchar_t>(utf8);
}
#endif

}  // namespace platform

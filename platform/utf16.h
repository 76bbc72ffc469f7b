// UTF-16, as Windows holds names, and UTF-8, as the programs do, converted
// losslessly: an unpaired surrogate is carried as WTF-8 carries it.
#ifndef TUNEPAK_PLATFORM_UTF16_H_
#define TUNEPAK_PLATFORM_UTF16_H_

#include <string>
#include <string_view>

namespace platform {

// An unpaired surrogate, which a Windows name may hold, is carried as its
// own three-byte sequence (as WTF-8 does), so that every name comes back
// exactly. Bytes that are no UTF-8 come back as U+FFFD, never as ASCII.
std::string Utf8FromUtf16(std::u16string_view utf16);
std::u16string Utf16FromUtf8(std::string_view utf8);

#ifdef _WIN32
// The same for the wide strings of Windows, whose wchar_t is a UTF-16 unit.
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
#endif

// True for the first half of a surrogate pair, in which UTF-16 holds a
// character beyond the first 65536.
constexpr bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_UTF16_H_

// The system's converters between encodings on Windows: the code pages, by
// iconv's names or by number, and the ANSI code page of names and messages.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/code_page_faults.h"
#include "platform/code_page_names.h"
#include "platform/platform_win32.h"
#include "platform/text_conversion.h"

namespace platform {

static_assert(kUtf8CodePage == CP_UTF8);

std::string AnsiFromWide(std::wstring_view wide, bool* used_default) {
  if (wide.empty()) return {};
  const UINT code_page = GetACP();
  // The UTF-8 code page, which Windows may be set to, takes neither the flag
  // nor the question.
  const bool is_utf8 = code_page == CP_UTF8;
  const DWORD flags = is_utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used = FALSE;
  BOOL* const used_out = is_utf8 ? nullptr : &used;
  const auto length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), length,
                                       nullptr, 0, nullptr, used_out);
  std::string ansi(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, ansi.data(), size,
                      nullptr, used_out);
  if (used_default != nullptr) *used_default = used;
  return ansi;
}

std::wstring WideFromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const UINT code_page = GetACP();
  const auto length = static_cast<int>(ansi.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS,
                                       ansi.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, ansi.data(), length,
                      wide.data(), size);
  return wide;
}

namespace {

// The system's code page for `encoding`, as it is read there; nothing when
// it has no such name.
std::optional<NamedCodePage> CodePageFor(const std::string& encoding) {
  std::optional<NamedCodePage> named = CodePageNamed(encoding);
  if (!named) return std::nullopt;
  CPINFO info;
  if (named->instead != 0 && !GetCPInfo(named->number, &info)) {
    named->number = named->instead;
  }
  return named;
}

// The length of the character that `lead` begins in `code_page`, one of
// those whose characters take one or two bytes, or UTF-8.
std::size_t CharacterLength(UINT code_page, std::uint8_t lead) {
  if (code_page == CP_UTF8) {
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  }
  return IsDBCSLeadByteEx(code_page, lead) ? 2 : 1;
}

// `bytes`, whole characters of `code_page`, in UTF-16; nothing when any
// is not one of the code page's.
std::optional<std::wstring> WideFromCodePage(
    UINT code_page, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::wstring();
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text,
                                       length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, length,
                      wide.data(), size);
  return wide;
}

// The characters at the front of `bytes`, `whole` bytes of them, in UTF-16
// with one unit a character, as the code pages of one and two bytes give
// them; nothing when any is not one of the code page's.
std::optional<std::wstring> WideCharacters(UINT code_page,
                                           std::span<const std::uint8_t> bytes,
                                           std::size_t whole) {
  std::optional<std::wstring> wide =
      WideFromCodePage(code_page, bytes.first(whole));
  if (!wide) return std::nullopt;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < whole; ++characters) {
    at += CharacterLength(code_page, bytes[at]);
  }
  if (wide->size() != characters) return std::nullopt;
  return wide;
}

// A code page carries no state from one call to the next: its converters
// are the code page's number, and hold nothing to free.
class CodePageConverter final : public belldb::TextConverter {
 public:
  explicit CodePageConverter(const NamedCodePage& page) : page_(page) {}

  belldb::Conversion ToUtf8(std::span<const std::uint8_t> bytes,
                            std::string& utf8, bool shifts) override;
  void Flush(std::string&) override {}

 private:
  // The bytes of the whole characters at the front of `bytes` that iconv
  // reads too, and their UTF-16.
  std::size_t Good(std::span<const std::uint8_t> bytes, std::size_t whole,
                   std::wstring& wide) const;

  NamedCodePage page_;
};

class CodePageEncoder final : public belldb::TextEncoder {
 public:
  explicit CodePageEncoder(UINT code_page) : code_page_(code_page) {}

  bool Encode(std::string_view utf8, std::string& bytes) override;
  bool End(std::string&) override { return true; }

 private:
  UINT code_page_;
};

std::size_t CodePageConverter::Good(std::span<const std::uint8_t> bytes,
                                    std::size_t whole,
                                    std::wstring& wide) const {
  const UINT code_page = page_.number;
  // Most texts convert at once, with a unit for each character to be
  // checked; else a character at a time.
  std::optional<std::wstring> all = WideCharacters(code_page, bytes, whole);
  std::size_t good = 0;
  std::size_t index = 0;
  while (good < whole) {
    const std::size_t length = CharacterLength(code_page, bytes[good]);
    const std::span<const std::uint8_t> character = bytes.subspan(good, length);
    std::optional<std::wstring> one;
    if (!all) one = WideFromCodePage(code_page, character);
    const bool read = all || (one && !one->empty());
    const wchar_t unit = all ? (*all)[index] : read ? one->front() : 0;
    // UTF-8 is UTF-8 to both.
    const bool fault = !read || (code_page != CP_UTF8 &&
                                 IsFaultToIconv(page_, character,
                                                static_cast<char16_t>(unit)));
    if (fault) break;
    if (!all) wide += *one;
    good += length;
    ++index;
  }
  if (all) wide = all->substr(0, index);
  return good;
}

belldb::Conversion CodePageConverter::ToUtf8(
    std::span<const std::uint8_t> bytes, std::string& utf8, bool /*shifts*/) {
  // No code page that shifts is offered (see OpenTextConverter).
  // The whole characters at the front, then as many of them as convert.
  std::size_t whole = 0;
  while (whole < bytes.size()) {
    const std::size_t length = CharacterLength(page_.number, bytes[whole]);
    if (bytes.size() - whole < length) break;
    whole += length;
  }
  std::wstring wide;
  const std::size_t good = Good(bytes, whole, wide);
  utf8 += Utf8FromWide(wide);
  return {good, good < whole};
}

bool CodePageEncoder::Encode(std::string_view utf8, std::string& bytes) {
  const std::wstring wide = WideFromUtf8(utf8);
  if (wide.empty()) return true;
  // No best fit ("a" for "\u00e2"), and a default character told: UTF-8
  // takes neither, and needs neither.
  const bool utf8_page = code_page_ == CP_UTF8;
  const DWORD flags = utf8_page ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* told = utf8_page ? nullptr : &defaulted;
  const auto length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page_, flags, wide.data(), length,
                                       nullptr, 0, nullptr, told);
  if (size <= 0 || defaulted) return false;
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page_, flags, wide.data(), length, converted.data(),
                      size, nullptr, told);
  if (defaulted) return false;
  bytes += converted;
  return true;
}

}  // namespace

std::unique_ptr<belldb::TextConverter> OpenTextConverter(
    const std::string& encoding, bool* unknown) {
  *unknown = true;  // a code page takes nothing to open
  const std::optional<NamedCodePage> page = CodePageFor(encoding);
  CPINFO info;
  if (!page || !GetCPInfo(page->number, &info)) return nullptr;
  const UINT code_page = page->number;
  // Characters of more than two bytes are told apart only in UTF-8. The
  // code pages that shift between sets of characters (ISO-2022's, 50220 to
  // 50229, and UTF-7's) convert only without MB_ERR_INVALID_CHARS, which
  // would let a byte that is no character pass unseen.
  const bool shifts =
      (code_page >= 50220 && code_page <= 50229) || code_page == CP_UTF7;
  if ((info.MaxCharSize > 2 && code_page != CP_UTF8) || shifts) {
    return nullptr;
  }
  return std::make_unique<CodePageConverter>(*page);
}

std::unique_ptr<belldb::TextEncoder> OpenTextEncoder(
    const std::string& encoding) {
  const std::optional<NamedCodePage> page = CodePageFor(encoding);
  if (!page) return nullptr;
  return std::make_unique<CodePageEncoder>(page->number);
}

}  // namespace platform

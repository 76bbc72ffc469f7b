// The system's converters between encodings on Windows: the code pages, by
// iconv's names or by number, and the ANSI code page of names and messages.
#include <algorithm>
#include <array>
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

// The length of the character that each byte begins in `code_page`, one of
// those whose characters take one or two bytes, or UTF-8: asked of the
// system once, and not again for every byte.
std::array<std::uint8_t, 256> CharacterLengths(UINT code_page) {
  std::array<std::uint8_t, 256> lengths;
  for (int lead = 0; lead < 256; ++lead) {
    if (code_page == CP_UTF8) {
      lengths[lead] = lead >= 0xf0   ? 4
                      : lead >= 0xe0 ? 3
                      : lead >= 0xc0 ? 2
                                     : 1;
    } else {
      lengths[lead] =
          IsDBCSLeadByteEx(code_page, static_cast<BYTE>(lead)) ? 2 : 1;
    }
  }
  return lengths;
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

// A code page carries no state from one call to the next: its converters
// are the code page's number, and hold nothing to free.
class CodePageConverter final : public belldb::TextConverter {
 public:
  explicit CodePageConverter(const NamedCodePage& page)
      : page_(page), lengths_(CharacterLengths(page.number)) {}

  belldb::Conversion ToUtf8(std::span<const std::uint8_t> bytes,
                            std::string& utf8, bool shifts) override;
  void Flush(std::string&) override {}

 private:
  // The bytes of the characters at the front of `run`, whole ones, that
  // the code page and iconv both read, appended to `wide` in UTF-16.
  std::size_t Good(std::span<const std::uint8_t> run, std::wstring& wide) const;

  NamedCodePage page_;
  std::array<std::uint8_t, 256> lengths_;
};

class CodePageEncoder final : public belldb::TextEncoder {
 public:
  explicit CodePageEncoder(UINT code_page) : code_page_(code_page) {}

  bool Encode(std::string_view utf8, std::string& bytes) override;
  bool End(std::string&) override { return true; }

 private:
  UINT code_page_;
};

std::size_t CodePageConverter::Good(std::span<const std::uint8_t> run,
                                    std::wstring& wide) const {
  const UINT code_page = page_.number;
  // Most runs convert at once, a unit for each character of a code page of
  // one and two bytes, to be checked; else a character at a time.
  std::optional<std::wstring> all = WideFromCodePage(code_page, run);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < run.size(); ++characters) {
    at += lengths_[run[at]];
  }
  if (all && all->size() != characters) all.reset();
  std::size_t at = 0;
  std::size_t index = 0;
  while (at < run.size()) {
    const std::span<const std::uint8_t> character =
        run.subspan(at, lengths_[run[at]]);
    std::optional<std::wstring> one;
    if (!all) one = WideFromCodePage(code_page, character);
    if (!all && !one) break;
    const wchar_t unit = all ? (*all)[index] : one->front();
    // UTF-8 is UTF-8 to both.
    if (code_page != CP_UTF8 &&
        IsFaultToIconv(page_, character, static_cast<char16_t>(unit))) {
      break;
    }
    if (!all) wide += *one;
    at += character.size();
    ++index;
  }
  if (all) wide += all->substr(0, index);
  return at;
}

belldb::Conversion CodePageConverter::ToUtf8(
    std::span<const std::uint8_t> bytes, std::string& utf8, bool /*shifts*/) {
  // No code page that shifts is offered (see OpenTextConverter). A run of
  // whole characters at a time, up to a fault or a character cut short by
  // the end. The runs begin short and grow, so that a text of many faults
  // is not converted again from each one on, nor a long one by little runs.
  std::size_t run = 16;
  std::wstring wide;
  std::size_t taken = 0;
  for (;; run = std::min<std::size_t>(run * 2, 4096)) {
    std::size_t end = taken;
    while (end < bytes.size() && end - taken < run &&
           bytes.size() - end >= lengths_[bytes[end]]) {
      end += lengths_[bytes[end]];
    }
    if (end == taken) break;
    taken += Good(bytes.subspan(taken, end - taken), wide);
    if (taken < end) {
      utf8 += Utf8FromWide(wide);
      return {taken, true};
    }
  }
  utf8 += Utf8FromWide(wide);
  return {taken, false};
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

// The system's converters of text between encodings, to and from UTF-8:
// iconv on POSIX, the code pages on Windows, the browser's in the page.
#ifndef TUNEPAK_PLATFORM_TEXT_CONVERSION_H_
#define TUNEPAK_PLATFORM_TEXT_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// The system's converter from text in another encoding to UTF-8: iconv on
// POSIX, which knows encodings by names such as "CP949" or "SHIFT_JIS"; on
// Windows the code pages, by those names or by number ("949"). One lives as
// long as the process. Nothing when it cannot be opened; `*unknown` tells
// whether that is because the system knows no such encoding (else it lacks
// the memory or the files for it).
using TextConverter = std::intptr_t;
std::optional<TextConverter> OpenTextConverter(const std::string& encoding,
                                               bool* unknown);

// Converts the characters at the front of `bytes` and appends them to
// `utf8`, which gets only whole UTF-8. It stops at the end, at a byte that
// begins no character of the encoding (`fault`, which is then
// `bytes[taken]`), or before a character cut short by the end of `bytes`.
// A converter may hold back a character until it sees the next (one that
// may take a combining mark); FlushTextConverter gives it. Where the
// encoding `shifts` between sets of characters, a fault is told where the
// converter tells it, after what it gave before: bytes of such an encoding
// cannot be converted again from the converter's beginning, which may be
// another state than theirs.
struct Conversion {
  std::size_t taken;
  bool fault;
};
Conversion ConvertToUtf8(TextConverter converter,
                         std::span<const std::uint8_t> bytes, std::string& utf8,
                         bool shifts = false);

// Appends what `converter` holds back to `utf8`, and makes it begin anew,
// as at the end of a text or before a fault is told: some encodings carry
// a state from one character to the next.
void FlushTextConverter(TextConverter converter, std::string& utf8);

// `utf8` converted by the system into `encoding`, for a text to be stored
// in it; nothing when a character has no bytes there or the system knows no
// such encoding. A converter may stand in a like character or a "?" for one
// that it lacks: the caller reads the bytes back to tell.
std::optional<std::string> ConvertFromUtf8(const std::string& encoding,
                                           std::string_view utf8);

// The system's converter from UTF-8 into `encoding`, which lives as long as
// the process and carries its state from one call to the next, as a text's
// decoder does: what it writes for a stored text's characters tells which of
// the text's shifts they need. Nothing when it cannot be opened.
std::optional<TextConverter> OpenTextEncoder(const std::string& encoding);

// Appends `utf8` in the encoder's encoding to `bytes`; false, with `bytes`
// as it was, when a character has no bytes there.
bool EncodeText(TextConverter encoder, std::string_view utf8,
                std::string& bytes);

// Appends the bytes that end a text from where the encoder is (ISO-2022-JP's
// shift back to ASCII), and makes it begin anew.
void EndEncodedText(TextConverter encoder, std::string& bytes);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_TEXT_CONVERSION_H_

// Text for people: text taken from a file, made safe to print on a terminal,
// bytes in hexadecimal, lengths in seconds, and counts with their nouns or
// verbs ("1 byte").
#ifndef TUNEPAK_BELLDB_TEXT_H_
#define TUNEPAK_BELLDB_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace belldb {

// Printable ASCII stays as it is, except for the quote and the backslash;
// those, tabs and line ends get C's escapes, and every other byte is \xHH.
// No byte of the result can start a terminal's control sequence or be
// mistaken for the quotes around it.
std::string EscapeText(std::string_view text);

// A name for a line of its own, read as UTF-8 where it is: each control
// character is escaped, and every other byte stays as it is. The controls
// are those below 0x20 and 0x7f, escaped as above; and the C1 range, which
// a terminal may take for control sequences too: a byte 0x80-0x9f outside
// a UTF-8 sequence as \xHH, and U+0080-U+009F in UTF-8 as \u00HH. So a
// file's name can neither break its line nor act on a terminal, and shows
// as it is otherwise, in any language.
std::string ShownName(std::string_view name);

// Text decoded into UTF-8, for inside quotes: the controls escaped as in
// ShownName, and the quote and the backslash as in EscapeText.
std::string ShownDecodedText(std::string_view utf8);

// The length of the UTF-8 sequence at the front of `text`: 1 for ASCII, 0
// when there is none (a stray, overlong or cut-short sequence, a
// surrogate, or beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view text);

// True when all of `text` is UTF-8, each sequence as Utf8SequenceLength
// takes it.
bool IsUtf8(std::string_view text);

// True for a byte that goes on a UTF-8 sequence rather than begins one.
inline bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The escaped text in double quotes.
std::string QuoteText(std::string_view text);

// "4d 4d 4d 44": each byte as two lowercase digits, `separator` between
// bytes.
std::string Hexadecimal(std::span<const std::uint8_t> bytes,
                        std::string_view separator = " ");

// "1.024": `milliseconds` in seconds, with three decimals.
std::string SecondsOf(std::uint64_t milliseconds);

// `count` and `noun`, which takes an "s", or is `plural` when given, unless
// the count is 1.
std::string Counted(std::uint64_t count, std::string_view noun,
                    std::string_view plural = "");

// `count` and `verb`, which takes an "s" when the count is 1: "2 remain",
// "1 remains".
std::string CountedVerb(std::uint64_t count, std::string_view verb);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_TEXT_H_

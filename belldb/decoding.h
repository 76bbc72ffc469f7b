// Stored texts as characters: decoded from the encoding that the user names,
// or read as ASCII, with every byte that decodes to no character kept apart,
// so that nothing is dropped or replaced; and characters as they are stored.
#ifndef TUNEPAK_BELLDB_DECODING_H_
#define TUNEPAK_BELLDB_DECODING_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/file_io.h"

namespace belldb {

// The encoding of the stored texts: one that the system converts from, or
// none, for ASCII alone.
struct TextEncoding {
  std::optional<TextConverter> converter;
};

// The encoding called `name`; nothing when the system knows none so
// (`*unknown`) or cannot open its converter now.
std::optional<TextEncoding> FindEncoding(const std::string& name,
                                         bool* unknown);

// What decoding gives: runs of characters in UTF-8, and each byte that is
// no character.
struct DecodedOut {
  std::function<void(std::string_view utf8)> text;
  std::function<void(std::uint8_t byte)> fault;
};

// Writes what decoding gives to `out` as the listing shows it inside quotes:
// the characters with ShownDecodedText's escapes, and each byte that is none
// as \xHH, printable or not, so that it is never taken for a character.
DecodedOut ShownTo(const std::function<void(std::string_view)>& out);

// A text decoded a piece at a time: a character that a piece's end cuts is
// decoded with the next piece.
struct TextDecoder {
  const TextEncoding* encoding;
  bool started = false;
  std::vector<std::uint8_t> carried = {};
};

// Decodes the next piece of the text; `last` for its final one, where a
// character cut short is a fault.
void DecodePiece(TextDecoder& decoder, std::span<const std::uint8_t> piece,
                 bool last, const DecodedOut& out);

// The whole of `text` as ShownTo shows it. Without an encoding this is
// EscapeText.
std::string ShownText(const TextEncoding& encoding, std::string_view text);

// `text` in UTF-8, when every byte of it decodes.
std::optional<std::string> DecodedText(const TextEncoding& encoding,
                                       std::string_view text);

// `utf8` as stored in the encoding called `name`: nothing when the system
// knows no such encoding, or when a character has no bytes there that
// decode back to it (a converter may stand in a "?" or a like character).
// Where the system decodes an encoding but does not encode into it (a small
// C library may not), its characters of one and two bytes are looked up.
std::optional<std::string> EncodedText(const std::string& name,
                                       std::string_view utf8);

// `utf8` as looked up among the characters of one and two bytes that
// `encoding` decodes, a table made once for each name.
std::optional<std::string> EncodedByLookup(const std::string& name,
                                           const TextEncoding& encoding,
                                           std::string_view utf8);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_DECODING_H_

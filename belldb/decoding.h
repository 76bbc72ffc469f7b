// Stored texts as characters: decoded from the encoding that the user names,
// or read as ASCII, with every byte that decodes to no character kept apart,
// a shift that no character needs among them, so that nothing is dropped or
// replaced; and characters as they are stored.
#ifndef TUNEPAK_BELLDB_DECODING_H_
#define TUNEPAK_BELLDB_DECODING_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/byte_source.h"
#include "belldb/text_conversion.h"

namespace belldb {

// The encoding of the stored texts: one that the system converts from, or
// none, for ASCII alone. Its converters go with it.
struct TextEncoding {
  std::unique_ptr<TextConverter> converter;
  // Into the encoding, when it shifts between sets of characters (the
  // escape sequences of ISO-2022-JP, SO and SI, UTF-16's byte order mark):
  // a converter takes the bytes of a shift and gives no character, and what
  // this one writes for the characters that follow tells whether they need
  // those bytes.
  std::unique_ptr<TextEncoder> shift_encoder = nullptr;
  std::string name = {};  // as given; empty for ASCII
};

// The encoding called `name`, with converters of `system`'s; nothing when
// it knows none so (`*unknown`) or cannot open its converters now.
std::optional<TextEncoding> FindEncoding(const std::string& name,
                                         const TextConversion& system,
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
  // Where the encoding shifts: the bytes taken since the last character,
  // which gave none, and where each step of the converter over them ends;
  // the bytes of characters given that the encoder has yet to write;
  // whether a character came since the text began or its last fault, and
  // whether the encoder has written each one.
  std::string silent = {};
  std::vector<std::size_t> silent_ends = {};
  std::string ahead = {};
  bool characters = false;
  bool followed = true;
};

// Decodes the next piece of the text; `last` for its final one, where a
// character cut short is a fault. Where the encoding shifts, the bytes that
// give no character (a shift) are part of the characters after them, or, as
// the shift back that ends a text or comes before a fault, of those before
// them; but where the encoder, writing the same characters, writes none
// there, they are each a fault: a shift that no character follows, or one
// that the characters do not need (in ISO-2022-JP, "\x1b\x24\x42" for a
// text of ESC $ B alone, "a\x1b\x28\x42b" for a, ESC ( B, b, which is in
// ASCII anyway).
void DecodePiece(TextDecoder& decoder, std::span<const std::uint8_t> piece,
                 bool last, const DecodedOut& out);

// The pieces that a stored text is read in: small, as a text may be as long
// as its file.
inline constexpr std::size_t kTextPieceSize = 4096;

// Decodes the whole of `text`, read a piece at a time, to `out`; `take`,
// when given, is handed each piece before it is decoded. False when a piece
// cannot be read.
bool DecodeInPieces(const TextEncoding& encoding, const ByteSource& text,
                    const DecodedOut& out, const PieceTaker& take = nullptr);

// The whole of `text` as ShownTo shows it. Without an encoding this is
// EscapeText.
std::string ShownText(const TextEncoding& encoding, std::string_view text);

// `text` in UTF-8, when every byte of it decodes.
std::optional<std::string> DecodedText(const TextEncoding& encoding,
                                       std::string_view text);

// Each character's bytes in an encoding, by its UTF-8, among the characters
// of one and two bytes that the encoding decodes; where two sequences decode
// to one character, the first in byte order.
using LookupTable = std::map<std::string, std::string, std::less<>>;

// The tables made so far, by the encodings' names: a table takes many
// decodings to make, and is made once for each name while they live.
using LookupTables = std::map<std::string, LookupTable, std::less<>>;

// `utf8` as stored in the encoding called `name`, with `system`'s
// converters: nothing when it knows no such encoding, or when a character
// has no bytes there that decode back to it (a converter may stand in a
// "?" or a like character). Where the system decodes an encoding but does
// not encode into it (a small C library may not), its characters of one
// and two bytes are looked up, in the table of `tables` for the name.
std::optional<std::string> EncodedText(const std::string& name,
                                       std::string_view utf8,
                                       const TextConversion& system,
                                       LookupTables& tables);

// `utf8` as looked up in `table`, made first when empty, among the
// characters of one and two bytes that `encoding` decodes.
std::optional<std::string> EncodedByLookup(const TextEncoding& encoding,
                                           std::string_view utf8,
                                           LookupTable& table);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_DECODING_H_

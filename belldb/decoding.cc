// Stored texts as characters.
#include "belldb/decoding.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "belldb/bytes.h"
#include "belldb/text.h"

namespace belldb {
namespace {

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
}

// Without an encoding, the ASCII at the front is text.
Conversion TakeAscii(std::span<const std::uint8_t> bytes, std::string& utf8) {
  const auto end = std::find_if(bytes.begin(), bytes.end(),
                                [](std::uint8_t byte) { return byte >= 0x80; });
  const auto taken = static_cast<std::size_t>(end - bytes.begin());
  utf8.append(TextOf(bytes.first(taken)));
  return {taken, taken < bytes.size()};
}

// Whether `encoder` writes shifts: a character written twice is then other
// than its bytes twice, as "ああ" in ISO-2022-JP has the shift back to ASCII
// once, and UTF-16 the byte order mark. A character that the encoding lacks
// tells nothing. (No encoding of glibc's that passes takes a byte or two
// and gives no character.)
bool WritesShifts(TextEncoder& encoder) {
  constexpr std::string_view kCharacters[] = {
      "a",      "1",      "\u00e9", "\u3042", "\u65e5",
      "\ud55c", "\u4e2d", "\u042f", "\u03b1", "\u20ac"};
  for (const std::string_view character : kCharacters) {
    std::string once;
    std::string twice;
    const bool encodes = encoder.Encode(character, once);
    encoder.End(once);
    encoder.Encode(std::string(character) + std::string(character), twice);
    encoder.End(twice);
    if (encodes && twice != once + once) return true;
  }
  return false;
}

// No character or shift of any encoding takes more bytes.
constexpr std::size_t kLongestStep = 16;

// Converts the fewest bytes at the front of `bytes` that the converter
// takes whole, and appends what they give to `utf8`: a character, none (a
// shift), or one held back before. Nothing is taken at a fault, or where
// the end cuts the bytes short (`fault` tells which).
Conversion ConvertStep(TextConverter& converter,
                       std::span<const std::uint8_t> bytes, std::string& utf8) {
  const std::size_t written = utf8.size();
  for (std::size_t length = 1; length <= bytes.size(); ++length) {
    const Conversion conversion =
        converter.ToUtf8(bytes.first(length), utf8, true);
    // Where the converter takes bytes without a character, or all of them,
    // and tells a fault, they are no step of their own (glibc's
    // ISO-2022-CN-EXT takes ESC N, a single shift, before the fault of what
    // follows it).
    if (conversion.fault &&
        (conversion.taken == length || utf8.size() == written)) {
      utf8.resize(written);
      return {0, true};
    }
    if (conversion.taken > 0 || conversion.fault) return conversion;
    if (length == kLongestStep) return {0, true};
  }
  return {0, false};
}

// Lines the bytes that the characters just given were taken from, the
// silent ones and then `step`, up with `written`, what the encoder writes
// for those characters: how many of the silent bytes at the front it writes
// none of; nothing when it writes others, as another shift to the same set
// (ESC $ B for ESC $ @), and those bytes are the characters' own. The bytes
// that it has yet to write are kept for the next time (UTF-7 writes the
// last bits of a character with the next one, or with the text's end), but
// not at the `end`.
std::optional<std::size_t> LineUp(TextDecoder& decoder, std::string_view step,
                                  std::string_view written, bool end) {
  const std::string taken = decoder.ahead + decoder.silent + std::string(step);
  const std::size_t given = decoder.ahead.size();
  decoder.ahead.clear();
  if (!decoder.followed) return std::nullopt;
  if (!written.empty() && taken.ends_with(written)) {
    const std::size_t unwritten = taken.size() - written.size();
    if (unwritten <= given) return 0;
    const std::vector<std::size_t>& ends = decoder.silent_ends;
    if (std::find(ends.begin(), ends.end(), unwritten - given) != ends.end()) {
      return unwritten - given;
    }
    return std::nullopt;
  }
  if (written.empty() && taken.empty()) return 0;
  if (!end && taken.starts_with(written)) {
    decoder.ahead = taken.substr(written.size());
    return 0;
  }
  return std::nullopt;
}

// Gives the characters decided so far, then `bytes`, each a fault.
void GiveFaults(std::string_view bytes, std::string& utf8,
                const DecodedOut& out) {
  if (bytes.empty()) return;
  if (!utf8.empty()) out.text(utf8);
  utf8.clear();
  for (const char byte : bytes) out.fault(static_cast<std::uint8_t>(byte));
}

void ForgetSilent(TextDecoder& decoder) {
  decoder.silent.clear();
  decoder.silent_ends.clear();
}

// Where the encoding shifts: `bytes`, taken without a character. Of a long
// run of them, only the last steps can be what the encoder writes before
// a character; the others are faults at once, so that a text of shifts
// alone takes no more memory than any other.
void TakeSilent(TextDecoder& decoder, std::span<const std::uint8_t> bytes,
                std::string& utf8, const DecodedOut& out) {
  std::string& silent = decoder.silent;
  std::vector<std::size_t>& ends = decoder.silent_ends;
  silent += TextOf(bytes);
  ends.push_back(silent.size());
  if (silent.size() <= 4 * kLongestStep) return;
  const std::size_t first = ends.front();
  GiveFaults(std::string_view(silent).substr(0, first), utf8, out);
  silent.erase(0, first);
  ends.erase(ends.begin());
  for (std::size_t& end : ends) end -= first;
}

// Where the encoding shifts: `characters`, which the bytes of `step` gave
// after the silent ones, with the silent ones that they do not need before
// them as faults.
void TakeCharacters(TextDecoder& decoder, std::span<const std::uint8_t> step,
                    const std::string& characters, std::string& utf8,
                    const DecodedOut& out) {
  std::string written;
  decoder.followed =
      decoder.followed &&
      decoder.encoding->shift_encoder->Encode(characters, written);
  decoder.characters = true;
  const std::size_t faults =
      LineUp(decoder, TextOf(step), written, false).value_or(0);
  GiveFaults(std::string_view(decoder.silent).substr(0, faults), utf8, out);
  ForgetSilent(decoder);
  utf8 += characters;
}

// Where the encoding shifts, at the text's end or before a fault, after
// which the converter begins anew: `held`, and what else the converter
// held back, are the last characters, and the silent bytes are theirs. The
// shift back to the initial state that the encoder writes after characters
// is part of those before it; other silent bytes are faults, a shift that
// no character follows among them.
void EndStretch(TextDecoder& decoder, std::string held, std::string& utf8,
                const DecodedOut& out) {
  decoder.encoding->converter->Flush(held);
  TextEncoder& encoder = *decoder.encoding->shift_encoder;
  std::string written;
  if (!held.empty()) {
    decoder.followed = decoder.followed && encoder.Encode(held, written);
  }
  std::string ending;
  encoder.End(ending);
  if (decoder.characters || !held.empty()) written += ending;
  const std::size_t faults =
      LineUp(decoder, "", written, true)
          .value_or(held.empty() ? decoder.silent.size() : 0);
  GiveFaults(std::string_view(decoder.silent).substr(0, faults), utf8, out);
  utf8 += held;
  ForgetSilent(decoder);
  decoder.characters = false;
  decoder.followed = true;
}

}  // namespace

std::optional<TextEncoding> FindEncoding(const std::string& name,
                                         const TextConversion& system,
                                         bool* unknown) {
  // Only a plain name: iconv would take "CP949//IGNORE" as one that drops
  // what does not convert.
  *unknown = true;
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
    return std::nullopt;
  }
  std::unique_ptr<TextConverter> converter =
      system.open_converter(name, unknown);
  if (converter == nullptr) return std::nullopt;
  // The system knows the name: what is missing now is memory.
  std::unique_ptr<TextEncoder> encoder = system.open_encoder(name);
  if (encoder == nullptr) {
    *unknown = false;
    return std::nullopt;
  }
  TextEncoding encoding{std::move(converter)};
  encoding.name = name;
  if (WritesShifts(*encoder)) encoding.shift_encoder = std::move(encoder);
  return encoding;
}

bool DecodeInPieces(const TextEncoding& encoding, const ByteSource& text,
                    const DecodedOut& out, const PieceTaker& take) {
  TextDecoder decoder{&encoding};
  return ReadInPieces(text, kTextPieceSize,
                      [&](std::span<const std::uint8_t> piece, bool last) {
                        if (take && !take(piece, last)) return false;
                        DecodePiece(decoder, piece, last, out);
                        return true;
                      });
}

void DecodePiece(TextDecoder& decoder, std::span<const std::uint8_t> piece,
                 bool last, const DecodedOut& out) {
  const TextEncoding& encoding = *decoder.encoding;
  TextConverter* const converter = encoding.converter.get();
  const bool shifts = encoding.shift_encoder != nullptr;
  std::string utf8;
  if (!decoder.started && converter != nullptr) {
    converter->Flush(utf8);  // what an earlier text left
    if (shifts) encoding.shift_encoder->End(utf8);
    utf8.clear();
  }
  decoder.started = true;
  std::vector<std::uint8_t> joined;
  if (!decoder.carried.empty()) {
    joined = std::move(decoder.carried);
    joined.insert(joined.end(), piece.begin(), piece.end());
    piece = joined;
  }
  decoder.carried.clear();
  while (!piece.empty()) {
    // Where the encoding shifts, a character or a shift at a time, to tell
    // the bytes that give none; else as much as converts at once.
    std::string given;
    Conversion conversion{};
    if (shifts) {
      conversion = ConvertStep(*converter, piece, given);
    } else if (converter != nullptr) {
      conversion = converter->ToUtf8(piece, utf8, false);
    } else {
      conversion = TakeAscii(piece, utf8);
    }
    if (shifts && conversion.taken > 0) {
      const auto bytes = piece.first(conversion.taken);
      if (given.empty()) {
        TakeSilent(decoder, bytes, utf8, out);
      } else {
        TakeCharacters(decoder, bytes, given, utf8, out);
      }
      piece = piece.subspan(conversion.taken);
      continue;
    }
    piece = piece.subspan(conversion.taken);
    if (piece.empty()) break;
    if (!conversion.fault && !last) {
      decoder.carried.assign(piece.begin(), piece.end());
      break;
    }
    // A byte that begins no character, or one cut short at the text's
    // end: it stands for itself, after what the converter holds back, and
    // the next byte begins anew.
    if (shifts) {
      EndStretch(decoder, given, utf8, out);
    } else if (converter != nullptr) {
      converter->Flush(utf8);
    }
    if (!utf8.empty()) out.text(utf8);
    utf8.clear();
    out.fault(piece.front());
    piece = piece.subspan(1);
  }
  if (shifts && last) {
    EndStretch(decoder, "", utf8, out);
  } else if (converter != nullptr && !shifts) {
    // A character held back for a combining mark is given at a piece's end
    // too: where the next piece holds a fault, that piece is converted again
    // from the converter's beginning, which would lose it.
    converter->Flush(utf8);
  }
  if (!utf8.empty()) out.text(utf8);
}

DecodedOut ShownTo(const std::function<void(std::string_view)>& out) {
  return {.text = [out](std::string_view utf8) { out(ShownDecodedText(utf8)); },
          .fault =
              [out](std::uint8_t byte) {
                out("\\x" + Hexadecimal({&byte, 1}));
              }};
}

std::string ShownText(const TextEncoding& encoding, std::string_view text) {
  std::string shown;
  TextDecoder decoder{&encoding};
  DecodePiece(decoder, BytesOf(text), true,
              ShownTo([&shown](std::string_view piece) { shown += piece; }));
  return shown;
}

std::optional<std::string> DecodedText(const TextEncoding& encoding,
                                       std::string_view text) {
  std::string decoded;
  bool whole = true;
  TextDecoder decoder{&encoding};
  DecodePiece(decoder, BytesOf(text), true,
              {.text = [&decoded](std::string_view utf8) { decoded += utf8; },
               .fault = [&whole](std::uint8_t) { whole = false; }});
  if (!whole) return std::nullopt;
  return decoded;
}

std::optional<std::string> EncodedText(const std::string& name,
                                       std::string_view utf8,
                                       const TextConversion& system,
                                       LookupTables& tables) {
  bool unknown = false;
  const std::optional<TextEncoding> encoding =
      FindEncoding(name, system, &unknown);
  if (!encoding) return std::nullopt;
  if (utf8.empty()) return std::string();
  // The characters, then the shift back to the initial state that some
  // encodings end in (ISO-2022-JP does), from an encoder's beginning.
  const std::unique_ptr<TextEncoder> encoder = system.open_encoder(name);
  std::string encoded;
  if (encoder != nullptr && encoder->Encode(utf8, encoded) &&
      encoder->End(encoded) && DecodedText(*encoding, encoded) == utf8) {
    return encoded;
  }
  return EncodedByLookup(*encoding, utf8, tables[name]);
}

std::optional<std::string> EncodedByLookup(const TextEncoding& encoding,
                                           std::string_view utf8,
                                           LookupTable& table) {
  if (table.empty()) {
    const auto add = [&encoding, &table](std::string bytes) {
      const std::optional<std::string> character = DecodedText(encoding, bytes);
      const bool one = character && !character->empty() &&
                       Utf8SequenceLength(*character) == character->size();
      if (one) table.try_emplace(*character, std::move(bytes));
      return one;
    };
    // Where a byte is a character of its own, it begins no longer one; the
    // second byte of a double-byte character is never below 0x40.
    for (int lead = 0; lead < 0x100; ++lead) {
      if (add(std::string(1, static_cast<char>(lead))) || lead < 0x80) continue;
      for (int trail = 0x40; trail < 0x100; ++trail) {
        add(std::string{static_cast<char>(lead), static_cast<char>(trail)});
      }
    }
  }
  std::string encoded;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = Utf8SequenceLength(utf8.substr(at));
    const auto found =
        length == 0 ? table.end() : table.find(utf8.substr(at, length));
    if (found == table.end()) return std::nullopt;
    encoded += found->second;
    at += length;
  }
  return encoded;
}

}  // namespace belldb

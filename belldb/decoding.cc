// Stored texts as characters.
#include "belldb/decoding.h"

#include <algorithm>
#include <map>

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

}  // namespace

std::optional<TextEncoding> FindEncoding(const std::string& name,
                                         bool* unknown) {
  // Only a plain name: iconv would take "CP949//IGNORE" as one that drops
  // what does not convert.
  *unknown = true;
  if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
    return std::nullopt;
  }
  const std::optional<TextConverter> converter =
      OpenTextConverter(name, unknown);
  if (!converter) return std::nullopt;
  return TextEncoding{converter};
}

void DecodePiece(TextDecoder& decoder, std::span<const std::uint8_t> piece,
                 bool last, const DecodedOut& out) {
  const std::optional<TextConverter>& converter = decoder.encoding->converter;
  std::string utf8;
  if (!decoder.started && converter) {
    FlushTextConverter(*converter, utf8);  // what an earlier text left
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
    const Conversion conversion = converter
                                      ? ConvertToUtf8(*converter, piece, utf8)
                                      : TakeAscii(piece, utf8);
    piece = piece.subspan(conversion.taken);
    if (piece.empty()) break;
    if (!conversion.fault && !last) {
      decoder.carried.assign(piece.begin(), piece.end());
      break;
    }
    // A byte that begins no character, or one cut short at the text's
    // end: it stands for itself, after what the converter holds back, and
    // the next byte begins anew.
    if (converter) FlushTextConverter(*converter, utf8);
    if (!utf8.empty()) out.text(utf8);
    utf8.clear();
    out.fault(piece.front());
    piece = piece.subspan(1);
  }
  if (last && converter) FlushTextConverter(*converter, utf8);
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
                                       std::string_view utf8) {
  bool unknown = false;
  const std::optional<TextEncoding> encoding = FindEncoding(name, &unknown);
  if (!encoding) return std::nullopt;
  if (utf8.empty()) return std::string();
  std::optional<std::string> encoded = ConvertFromUtf8(name, utf8);
  if (encoded && DecodedText(*encoding, *encoded) == utf8) return encoded;
  return EncodedByLookup(name, *encoding, utf8);
}

std::optional<std::string> EncodedByLookup(const std::string& name,
                                           const TextEncoding& encoding,
                                           std::string_view utf8) {
  // Each character's bytes by its UTF-8; where two sequences decode to one
  // character, the first in byte order.
  using Table = std::map<std::string, std::string, std::less<>>;
  static std::map<std::string, Table> tables;
  const auto [entry, made] = tables.try_emplace(name);
  Table& table = entry->second;
  if (made) {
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

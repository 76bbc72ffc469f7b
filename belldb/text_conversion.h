// The converters between encodings that the decoding of stored texts takes,
// to and from UTF-8: the system's, which the programs' platform gives.
#ifndef TUNEPAK_BELLDB_TEXT_CONVERSION_H_
#define TUNEPAK_BELLDB_TEXT_CONVERSION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace belldb {

// How far a conversion went: the bytes taken, and whether it stopped at a
// fault, the byte `bytes[taken]` that begins no character.
struct Conversion {
  std::size_t taken;
  bool fault;
};

// A converter from text in one encoding to UTF-8, which frees what it holds
// when it goes.
class TextConverter {
 public:
  virtual ~TextConverter() = default;

  // Converts the characters at the front of `bytes` and appends them to
  // `utf8`, which gets only whole UTF-8. It stops at the end, at a byte that
  // begins no character of the encoding (a fault), or before a character cut
  // short by the end of `bytes`. A converter may hold back a character until
  // it sees the next (one that may take a combining mark); Flush gives it.
  // Where the encoding `shifts` between sets of characters, a fault is told
  // where the converter tells it, after what it gave before: bytes of such
  // an encoding cannot be converted again from the converter's beginning,
  // which may be another state than theirs.
  virtual Conversion ToUtf8(std::span<const std::uint8_t> bytes,
                            std::string& utf8, bool shifts) = 0;

  // Appends what the converter holds back to `utf8`, and makes it begin
  // anew, as at the end of a text or before a fault is told: some encodings
  // carry a state from one character to the next.
  virtual void Flush(std::string& utf8) = 0;
};

// A converter from UTF-8 into one encoding, which carries its state from one
// call to the next, as a text's decoder does: what it writes for a stored
// text's characters tells which of the text's shifts they need.
class TextEncoder {
 public:
  virtual ~TextEncoder() = default;

  // Appends `utf8` in the encoder's encoding to `bytes`; false, with `bytes`
  // as it was, when a character has no bytes there. An encoder may stand in
  // a like character or a "?" for one that it lacks: the caller reads the
  // bytes back to tell.
  virtual bool Encode(std::string_view utf8, std::string& bytes) = 0;

  // Appends the bytes that end a text from where the encoder is
  // (ISO-2022-JP's shift back to ASCII), and makes it begin anew; false,
  // with `bytes` as it was, when it cannot write them.
  virtual bool End(std::string& bytes) = 0;
};

// Where the converters come from, by the encodings' names. Each gives none
// when it cannot open one; `*unknown` tells whether that is because no such
// encoding is known (else memory or the files for it lack).
struct TextConversion {
  std::unique_ptr<TextConverter> (*open_converter)(const std::string& encoding,
                                                   bool* unknown);
  std::unique_ptr<TextEncoder> (*open_encoder)(const std::string& encoding);
};

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_TEXT_CONVERSION_H_

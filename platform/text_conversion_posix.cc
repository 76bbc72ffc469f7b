// The system's converters between encodings on POSIX: iconv, checked a
// character at a time where its converters let bytes that are no text by.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/belldb.h"
#include "platform/text_conversion.h"

namespace platform {
namespace {

iconv_t IconvOf(TextConverter converter) {
  return reinterpret_cast<iconv_t>(converter);
}

// `converter` as a TextConverter, closed as the process ends, by whichever
// way it ends.
TextConverter KeptOpen(iconv_t converter) {
  struct OpenConverters {
    std::vector<iconv_t> all;
    ~OpenConverters() {
      for (const iconv_t open : all) iconv_close(open);
    }
  };
  static OpenConverters open_converters;
  open_converters.all.push_back(converter);
  return reinterpret_cast<TextConverter>(converter);
}

// Converts the `*in_left` bytes at `*in`, appending to `utf8`: 0 when all
// went, else iconv's error (EILSEQ, EINVAL), with `*in` where it stopped.
int ConvertRun(iconv_t converter, char** in, std::size_t* in_left,
               std::string& utf8) {
  while (*in_left > 0) {
    // Room for the rest at four bytes a byte, which is more than any
    // encoding needs; if it is not, iconv says so and goes on.
    const std::size_t written = utf8.size();
    const std::size_t room = *in_left * 4 + 16;
    utf8.resize(written + room);
    char* out = utf8.data() + written;
    std::size_t out_left = room;
    const std::size_t converted =
        iconv(converter, in, in_left, &out, &out_left);
    const int error = errno;
    // Some converters count their room wrongly for bytes that they do not
    // know (musl's EUC-KR leaves more room than it had): what they gave is
    // then taken as no character.
    if (out_left > room) {
      utf8.resize(written);
      return EILSEQ;
    }
    utf8.resize(utf8.size() - out_left);
    if (converted != static_cast<std::size_t>(-1)) return 0;
    if (error != E2BIG) return error;
  }
  return 0;
}

// A character at a time, each checked: glibc's converters from UTF-8 and
// UCS-4 pass on what is no character (beyond U+10FFFF, say) as if it were
// UTF-8, and its bytes must be told as bytes instead.
Conversion ConvertCharacters(iconv_t converter,
                             std::span<const std::uint8_t> bytes,
                             std::string& utf8) {
  constexpr std::size_t kLongestCharacter = 16;
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    std::string character;
    std::size_t length = 1;
    for (;; ++length) {
      if (taken + length > bytes.size()) return {taken, false};  // cut short
      character.clear();
      // iconv takes a pointer to char that it does not write through.
      char* in = const_cast<char*>(
          reinterpret_cast<const char*>(bytes.data() + taken));
      std::size_t in_left = length;
      const int error = ConvertRun(converter, &in, &in_left, character);
      if (error == 0) break;
      if (error != EINVAL || length == kLongestCharacter) return {taken, true};
    }
    if (!belldb::IsUtf8(character)) return {taken, true};
    utf8 += character;
    taken += length;
  }
  return {taken, false};
}

// Converts the `*in_left` bytes of UTF-8 at `*in`, or with no `in` writes
// the shift back to the initial state, appending to `bytes`, each run given
// room at four bytes a byte; when that is not enough, iconv says so and goes
// on. False when a character has no bytes in the encoding.
bool EncodeRun(iconv_t encoder, char** in, std::size_t* in_left,
               std::string& bytes) {
  for (;;) {
    const std::size_t written = bytes.size();
    const std::size_t room = (in ? *in_left : 0) * 4 + 16;
    bytes.resize(written + room);
    char* out = bytes.data() + written;
    std::size_t out_left = room;
    const std::size_t result = iconv(encoder, in, in_left, &out, &out_left);
    const int error = errno;
    if (out_left > room) {  // as in ConvertRun
      bytes.resize(written);
      return false;
    }
    bytes.resize(bytes.size() - out_left);
    if (result != static_cast<std::size_t>(-1)) return true;
    if (error != E2BIG) return false;
  }
}

}  // namespace

std::optional<TextConverter> OpenTextConverter(const std::string& encoding,
                                               bool* unknown) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // glibc says EINVAL also when memory or files run out as it loads the
    // converter: the name is unknown only where one for CP1252 loads (which
    // is no proof, as a smaller converter may load where another cannot).
    *unknown = errno == EINVAL;
    const iconv_t probe = *unknown ? iconv_open("UTF-8", "CP1252")
                                   : reinterpret_cast<iconv_t>(-1);
    if (probe == reinterpret_cast<iconv_t>(-1)) {
      *unknown = false;
    } else {
      iconv_close(probe);
    }
    return std::nullopt;
  }
  return KeptOpen(converter);
}

Conversion ConvertToUtf8(TextConverter converter,
                         std::span<const std::uint8_t> bytes, std::string& utf8,
                         bool shifts) {
  const std::size_t written = utf8.size();
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  const int error = ConvertRun(IconvOf(converter), &in, &in_left, utf8);
  if (shifts) {  // as iconv tells it (see the header)
    if (belldb::IsUtf8(std::string_view(utf8).substr(written))) {
      return {bytes.size() - in_left, error != 0 && error != EINVAL};
    }
    utf8.resize(written);
    return {0, true};
  }
  // Some converters take the bytes of a code that they lack before they
  // tell it (glibc's CP949 does): where a fault is told, it is found again
  // a character at a time. So is output that is no UTF-8, which only
  // converters without a state give.
  if (error != EILSEQ &&
      belldb::IsUtf8(std::string_view(utf8).substr(written))) {
    // EINVAL: a character cut short by the end.
    return {bytes.size() - in_left, error != 0 && error != EINVAL};
  }
  utf8.resize(written);
  iconv(IconvOf(converter), nullptr, nullptr, nullptr, nullptr);
  return ConvertCharacters(IconvOf(converter), bytes, utf8);
}

void FlushTextConverter(TextConverter converter, std::string& utf8) {
  std::array<char, 64> held;
  char* out = held.data();
  std::size_t out_left = held.size();
  iconv(IconvOf(converter), nullptr, nullptr, &out, &out_left);
  utf8.append(held.data(), held.size() - std::min(out_left, held.size()));
}

std::optional<std::string> ConvertFromUtf8(const std::string& encoding,
                                           std::string_view utf8) {
  const iconv_t converter = iconv_open(encoding.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string converted;
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  // The characters, then the shift back to the initial state that some
  // encodings end in (ISO-2022-JP does).
  const bool whole = EncodeRun(converter, &in, &in_left, converted) &&
                     EncodeRun(converter, nullptr, nullptr, converted);
  iconv_close(converter);
  if (!whole) return std::nullopt;
  return converted;
}

std::optional<TextConverter> OpenTextEncoder(const std::string& encoding) {
  const iconv_t encoder = iconv_open(encoding.c_str(), "UTF-8");
  if (encoder == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  return KeptOpen(encoder);
}

bool EncodeText(TextConverter encoder, std::string_view utf8,
                std::string& bytes) {
  const std::size_t written = bytes.size();
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  if (EncodeRun(IconvOf(encoder), &in, &in_left, bytes)) return true;
  bytes.resize(written);
  return false;
}

void EndEncodedText(TextConverter encoder, std::string& bytes) {
  const std::size_t written = bytes.size();
  if (!EncodeRun(IconvOf(encoder), nullptr, nullptr, bytes)) {
    bytes.resize(written);
    iconv(IconvOf(encoder), nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace platform

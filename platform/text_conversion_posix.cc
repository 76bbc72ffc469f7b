// The system's converters between encodings on POSIX: iconv, checked a
// character at a time where its converters let bytes that are no text by.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "belldb/belldb.h"
#include "platform/text_conversion.h"

namespace platform {
namespace {

using belldb::Conversion;

// What iconv_open gives when it fails.
const iconv_t kNoIconv = reinterpret_cast<iconv_t>(-1);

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

// An iconv converter from an encoding to UTF-8, closed when it goes.
class IconvConverter final : public belldb::TextConverter {
 public:
  explicit IconvConverter(iconv_t converter) : converter_(converter) {}
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;
  ~IconvConverter() override { iconv_close(converter_); }

  Conversion ToUtf8(std::span<const std::uint8_t> bytes, std::string& utf8,
                    bool shifts) override;
  void Flush(std::string& utf8) override;

 private:
  iconv_t converter_;
};

// An iconv converter from UTF-8 to an encoding, closed when it goes.
class IconvEncoder final : public belldb::TextEncoder {
 public:
  explicit IconvEncoder(iconv_t encoder) : encoder_(encoder) {}
  IconvEncoder(const IconvEncoder&) = delete;
  IconvEncoder& operator=(const IconvEncoder&) = delete;
  ~IconvEncoder() override { iconv_close(encoder_); }

  bool Encode(std::string_view utf8, std::string& bytes) override;
  bool End(std::string& bytes) override;

 private:
  iconv_t encoder_;
};

Conversion IconvConverter::ToUtf8(std::span<const std::uint8_t> bytes,
                                  std::string& utf8, bool shifts) {
  const std::size_t written = utf8.size();
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  const int error = ConvertRun(converter_, &in, &in_left, utf8);
  if (shifts) {  // as iconv tells it (see belldb::TextConverter)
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
  iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  return ConvertCharacters(converter_, bytes, utf8);
}

void IconvConverter::Flush(std::string& utf8) {
  std::array<char, 64> held;
  char* out = held.data();
  std::size_t out_left = held.size();
  iconv(converter_, nullptr, nullptr, &out, &out_left);
  utf8.append(held.data(), held.size() - std::min(out_left, held.size()));
}

bool IconvEncoder::Encode(std::string_view utf8, std::string& bytes) {
  const std::size_t written = bytes.size();
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  if (EncodeRun(encoder_, &in, &in_left, bytes)) return true;
  bytes.resize(written);
  return false;
}

bool IconvEncoder::End(std::string& bytes) {
  const std::size_t written = bytes.size();
  if (EncodeRun(encoder_, nullptr, nullptr, bytes)) return true;
  bytes.resize(written);
  iconv(encoder_, nullptr, nullptr, nullptr, nullptr);
  return false;
}

}  // namespace

std::unique_ptr<belldb::TextConverter> OpenTextConverter(
    const std::string& encoding, bool* unknown) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == kNoIconv) {
    // glibc says EINVAL also when memory or files run out as it loads the
    // converter: the name is unknown only where one for CP1252 loads (which
    // is no proof, as a smaller converter may load where another cannot).
    *unknown = errno == EINVAL;
    const iconv_t probe = *unknown ? iconv_open("UTF-8", "CP1252") : kNoIconv;
    if (probe == kNoIconv) {
      *unknown = false;
    } else {
      iconv_close(probe);
    }
    return nullptr;
  }
  return std::make_unique<IconvConverter>(converter);
}

std::unique_ptr<belldb::TextEncoder> OpenTextEncoder(
    const std::string& encoding) {
  const iconv_t encoder = iconv_open(encoding.c_str(), "UTF-8");
  if (encoder == kNoIconv) return nullptr;
  return std::make_unique<IconvEncoder>(encoder);
}

}  // namespace platform

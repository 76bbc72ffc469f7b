// The system's converters in the browser page, built with Emscripten: the
// browser's decoders, reached through EM_JS.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "belldb/belldb.h"
#include "platform/text_conversion.h"

namespace platform {

// In a browser page the browser's own decoders, those of the Encoding
// Standard, stand in for iconv: the small C library's converters have
// other tables than glibc's and Windows', and lose bytes. A converter is
// the number of a decoder that the module keeps; the encodings go by the
// names that iconv gives them.
namespace {

// The page's encodings, decoded by the browser's TextDecoder.
using BrowserEncoding = belldb::OfferedEncoding;
constexpr const auto& kBrowserEncodings = belldb::kOfferedEncodings;

// The encoding called `encoding`, case aside, or none.
const BrowserEncoding* BrowserEncodingNamed(const std::string& encoding) {
  std::string name;
  for (const char c : encoding) {
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const BrowserEncoding& known : kBrowserEncodings) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

// A byte order mark is decoded as the character that it is, as iconv does:
// else each piece that begins with one would lose it. A decoder keeps no
// state between pieces, as none is streamed: one for each encoding is made
// at its first use and kept, by its place in the module's list.
EM_JS(int, OpenBrowserDecoder, (const char* label), {
  Module.textDecoders = Module.textDecoders || [];
  const name = UTF8ToString(label);
  let at = 0;
  while (at < Module.textDecoders.length &&
         Module.textDecoders[at].name != name) {
    ++at;
  }
  if (at == Module.textDecoders.length) {
    Module.textDecoders.push({
      name,
      decoder : new TextDecoder(name, {fatal : true, ignoreBOM : true})
    });
  }
  return at;
});

// Decodes the whole characters at the front of the `size` bytes at `bytes`
// into UTF-8 at `out`, which has room for four bytes a byte and four more,
// and returns its length. `*taken` gets the bytes decoded, and `*fault`
// whether a byte that begins no character stopped it, rather than the end.
EM_JS(int, DecodeInBrowser,
      (int decoder, const unsigned char* bytes, int size, char* out, int* taken,
       int* fault),
      {
        const decode = Module.textDecoders[decoder].decoder;
        const input = HEAPU8.subarray(bytes, bytes + size);
        let text;
        let at = 0;
        let stopped = false;
        try {
          text = decode.decode(input);
          at = size;
        } catch (e) {
          // A character at a time: the shortest run of bytes that decodes.
          // Where the bytes end first, the character may go on in the next
          // piece.
          text = "";
          while (at < size) {
            let length = 1;
            for (; length <= 4 && at + length <= size; ++length) {
              try {
                text += decode.decode(input.subarray(at, at + length));
                break;
              } catch (e) {
                // not yet a character
              }
            }
            if (length > 4 || at + length > size) {
              stopped = length > 4;
              break;
            }
            at += length;
          }
        }
        Module.utf8Encoder = Module.utf8Encoder || new TextEncoder();
        const {written} = Module.utf8Encoder.encodeInto(
            text, HEAPU8.subarray(out, out + 4 * size + 4));
        HEAP32[taken >> 2] = at;
        HEAP32[fault >> 2] = stopped ? 1 : 0;
        return written;
      });

// A decoder of the browser's, by its place in the module's list.
class BrowserConverter final : public belldb::TextConverter {
 public:
  explicit BrowserConverter(int decoder) : decoder_(decoder) {}
  BrowserConverter(const BrowserConverter&) = delete;
  BrowserConverter& operator=(const BrowserConverter&) = delete;

  belldb::Conversion ToUtf8(std::span<const std::uint8_t> bytes,
                            std::string& utf8, bool shifts) override;
  void Flush(std::string&) override {}

 private:
  int decoder_;
};

belldb::Conversion BrowserConverter::ToUtf8(
    std::span<const std::uint8_t> bytes, std::string& utf8,
    bool /*shifts*/) {  // none of the page's encodings
  // Each of the page's encodings reads ASCII as ASCII: the bytes before
  // the first beyond it need no trip to the browser, and most texts are
  // all such bytes.
  const auto beyond =
      std::find_if(bytes.begin(), bytes.end(),
                   [](std::uint8_t byte) { return byte >= 0x80; });
  const std::size_t ascii = static_cast<std::size_t>(beyond - bytes.begin());
  utf8.append(reinterpret_cast<const char*>(bytes.data()), ascii);
  if (ascii == bytes.size()) return {ascii, false};
  const std::span<const std::uint8_t> rest = bytes.subspan(ascii);
  const std::size_t written = utf8.size();
  utf8.resize(written + rest.size() * 4 + 4);
  int taken = 0;
  int fault = 0;
  const int length =
      DecodeInBrowser(decoder_, rest.data(), static_cast<int>(rest.size()),
                      utf8.data() + written, &taken, &fault);
  utf8.resize(written + static_cast<std::size_t>(length));
  return {ascii + static_cast<std::size_t>(taken), fault != 0};
}

// The browser encodes into UTF-8 alone; the other encodings are looked up
// among the characters that they decode (see belldb::EncodedText). None of
// the page's encodings shifts between sets of characters, so what they are
// written in needs no state.
class BrowserEncoder final : public belldb::TextEncoder {
 public:
  explicit BrowserEncoder(const BrowserEncoding& encoding)
      : encoding_(encoding) {}

  bool Encode(std::string_view utf8, std::string& bytes) override {
    if (encoding_.label != "utf-8") return false;
    bytes += utf8;
    return true;
  }
  bool End(std::string&) override { return true; }

 private:
  const BrowserEncoding& encoding_;
};

}  // namespace

std::unique_ptr<belldb::TextConverter> OpenTextConverter(
    const std::string& encoding, bool* unknown) {
  *unknown = true;
  const BrowserEncoding* known = BrowserEncodingNamed(encoding);
  if (!known) return nullptr;
  return std::make_unique<BrowserConverter>(
      OpenBrowserDecoder(std::string(known->label).c_str()));
}

std::unique_ptr<belldb::TextEncoder> OpenTextEncoder(
    const std::string& encoding) {
  const BrowserEncoding* known = BrowserEncodingNamed(encoding);
  if (!known) return nullptr;
  return std::make_unique<BrowserEncoder>(*known);
}

}  // namespace platform

// Text for people.
#include "belldb/text.h"

#include <algorithm>

namespace belldb {
namespace {

// Turns bytes and numbers into printable text, holding no state between calls. Two escaping paths
// share AppendEscape: EscapeText judges each byte alone and yields pure ASCII, while Shown, behind
// ShownName and ShownDecodedText, first asks Utf8SequenceLength whether a whole character starts
// there, so that valid UTF-8 passes through unbroken. The remaining functions format byte runs,
// durations and counts.
constexpr char kHexDigits[] = "0123456789abcdef";

// C's escapes for the quote, the backslash, tabs and line ends; \xHH for
// any other byte.
void AppendEscape(std::string& text, char c) {
  switch (c) {
    case '"':
      text += "\\\"";
      return;
    case '\\':
      text += "\\\\";
      return;
    case '\t':
      text += "\\t";
      return;
    case '\n':
      text += "\\n";
      return;
    case '\r':
      text += "\\r";
      return;
  }
  // Where char is signed, a byte such as 0xe9 is negative, and shifting it unconverted would index
  // before the start of kHexDigits.
  const auto byte = static_cast<unsigned char>(c);
  text += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
}

// The controls escaped, and when `quoted` the quote and the backslash too.
std::string Shown(std::string_view text, bool quoted) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f &&
        !(quoted && (byte == '"' || byte == '\\'))) {
      shown += text[at++];  // most of any text, at once
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 2 && byte == 0xc2 &&
        static_cast<unsigned char>(text[at + 1]) < 0xa0) {
      // U+0080-U+009F, the C1 controls.
      const auto c1 = static_cast<unsigned char>(text[at + 1]);
      shown += {'\\', 'u', '0', '0', kHexDigits[c1 >> 4], kHexDigits[c1 & 15]};
    } else if (length > 1) {
      shown.append(text.substr(at, length));
    } else if (byte < 0x20 || byte == 0x7f || (byte >= 0x80 && byte < 0xa0) ||
               (quoted && (byte == '"' || byte == '\\'))) {
      AppendEscape(shown, text[at]);
    } else {
      shown += text[at];
    }
    // A malformed sequence has length 0 but still moves on one byte, so the loop ends and the
    // bytes after it are judged afresh: E0 82 9B gives E0 as it is, then \x82 and \x9b.
    at += std::max<std::size_t>(length, 1);
  }
  return shown;
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    // Bytes from 0x80 up fail this test whether char is signed (below the space) or unsigned
    // (above the tilde).
    if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
      escaped += c;
    } else {
      AppendEscape(escaped, c);
    }
  }
  return escaped;
}

std::size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  // The lead byte tells the length; each byte after it carries six bits.
  const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
  if (lead < 0xc2 || lead > 0xf4 || text.size() < length) return 0;
  // Keeps the lead byte's payload bits: five, four or three for lengths 2, 3 and 4.
  char32_t c = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xc0) != 0x80) return 0;
    c = c << 6 | (byte & 0x3f);
  }
  // Indexed by length, to refuse overlong forms: E0 80 AF decodes to 0x2f, below the 0x800 that
  // three bytes must reach.
  constexpr char32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = c >= 0xd800 && c < 0xe000;
  if (c < kLeastOfLength[length] || c > 0x10ffff || surrogate) return 0;
  return length;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string ShownName(std::string_view name) { return Shown(name, false); }

std::string ShownDecodedText(std::string_view utf8) {
  return Shown(utf8, true);
}

std::string QuoteText(std::string_view text) {
  return "\"" + EscapeText(text) + "\"";
}

std::string Hexadecimal(std::span<const std::uint8_t> bytes,
                        std::string_view separator) {
  std::string hex;
  hex.reserve(bytes.size() * (2 + separator.size()));
  for (const std::uint8_t byte : bytes) {
    if (!hex.empty()) hex += separator;
    hex += {kHexDigits[byte >> 4], kHexDigits[byte & 15]};
  }
  return hex;
}

std::string SecondsOf(std::uint64_t milliseconds) {
  // Adding 1000 keeps the leading zeros, and substr drops the added digit: 600005 leaves 5, which
  // becomes "1005" and then "005".
  return std::to_string(milliseconds / 1000) + "." +
         std::to_string(1000 + milliseconds % 1000).substr(1);
}

std::string Counted(std::uint64_t count, std::string_view noun,
                    std::string_view plural) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(noun);
  if (plural.empty()) return text.append(noun).append("s");
  return text.append(plural);
}

std::string CountedVerb(std::uint64_t count, std::string_view verb) {
  std::string text = std::to_string(count) + " ";
  text.append(verb);
  if (count == 1) text += 's';
  return text;
}

}  // namespace belldb

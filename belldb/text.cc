// Text for people.
#include "belldb/text.h"

namespace belldb {
namespace {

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
  const auto byte = static_cast<unsigned char>(c);
  text += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    if (c >= ' ' && c <= '~' && c != '"' && c != '\\') {
      escaped += c;
    } else {
      AppendEscape(escaped, c);
    }
  }
  return escaped;
}

std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      AppendEscape(shown, c);
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string QuoteText(std::string_view text) {
  return "\"" + EscapeText(text) + "\"";
}

std::string Hexadecimal(std::span<const std::uint8_t> bytes) {
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += {kHexDigits[byte >> 4], kHexDigits[byte & 15]};
  }
  return hex;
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

// Text for people.
#include "belldb/text.h"

namespace belldb {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '"':
        escaped += "\\\"";
        break;
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        if (c >= ' ' && c <= '~') {
          escaped += c;
        } else {
          const auto byte = static_cast<unsigned char>(c);
          escaped += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
        }
    }
  }
  return escaped;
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

// What a CVD file holds, in words.
#include "belldb/listing.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "belldb/bytes.h"
#include "belldb/smaf.h"
#include "belldb/text.h"

namespace belldb {
namespace {

constexpr std::size_t kShownRawBytes = 16;

std::string_view KindOf(ValueType type) {
  switch (type) {
    case ValueType::kShortInteger:
      return "short integer";
    case ValueType::kInteger:
      return "integer";
    case ValueType::kText:
      return "text";
    case ValueType::kRaw:
      return "raw bytes";
  }
  return "";
}

// `text` and spaces up to `width`.
std::string Padded(std::string text, std::size_t width) {
  text.resize(std::max(text.size(), width), ' ');
  return text;
}

// A text in quotes, escaped a piece at a time.
void ListText(const TextOut& out, std::span<const std::uint8_t> text) {
  constexpr std::size_t kPiece = 4096;
  out("\"");
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const auto piece = text.subspan(at, std::min(kPiece, text.size() - at));
    out(EscapeText(
        {reinterpret_cast<const char*>(piece.data()), piece.size()}));
  }
  out("\"");
}

void ListValue(const TextOut& out, const Field& field) {
  const auto data = field.data;
  switch (field.property.type) {
    case ValueType::kShortInteger:
    case ValueType::kInteger:
      out(std::to_string(GetLittleEndian(data)));
      return;
    case ValueType::kText:  // without its zero byte
      ListText(out, data.first(data.size() - 1));
      return;
    case ValueType::kRaw: {
      std::string value = Counted(data.size(), "byte");
      if (!data.empty()) {
        value += ": " +
                 Hexadecimal(data.first(std::min(data.size(), kShownRawBytes)));
      }
      if (data.size() > kShownRawBytes) value += " ...";
      if (field.property.id == kAlmData.id) value += "; " + DescribeSmaf(data);
      out(value);
      return;
    }
  }
}

}  // namespace

Listing ListFront(const Database& database, TextOut out) {
  std::size_t name_width = std::string_view("Property").size();
  for (const PropertyDef& property : database.properties) {
    name_width = std::max(name_width, EscapeText(property.name).size());
  }
  name_width += 2;

  out("Database " + QuoteText(kDatabaseName) + ": " +
      Counted(database.properties.size(), "property", "properties") + ", " +
      Counted(database.record_count, "record") + "\n\n  Id  " +
      Padded("Property", name_width) + "Type\n");
  for (const PropertyDef& property : database.properties) {
    const std::string id = std::to_string(property.id);
    out(std::string(4 - id.size(), ' ') + id + "  " +
        Padded(EscapeText(property.name), name_width) +
        std::to_string(static_cast<int>(property.type)) + " " +
        std::string(KindOf(property.type)) + "\n");
  }
  return {std::move(out), name_width};
}

void ListRecord(const Listing& listing, const Record& record) {
  listing.out("\nRecord " + std::to_string(record.number) + ": " +
              Counted(record.fields.size(), "field") + "\n");
  for (const Field& field : record.fields) {
    listing.out("  " +
                Padded(EscapeText(field.property.name), listing.name_width));
    ListValue(listing.out, field);
    listing.out("\n");
  }
}

}  // namespace belldb

// What a CVD file holds, in words.
#include "belldb/listing.h"

#include <algorithm>
#include <string_view>

#include "belldb/bytes.h"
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

std::string Value(const Field& field) {
  const auto data = field.data;
  switch (field.property.type) {
    case ValueType::kShortInteger:
    case ValueType::kInteger:
      return std::to_string(GetLittleEndian(data));
    case ValueType::kText:  // without its zero byte
      return QuoteText(
          {reinterpret_cast<const char*>(data.data()), data.size() - 1});
    case ValueType::kRaw: {
      std::string value = Counted(data.size(), "byte");
      if (data.empty()) return value;
      value +=
          ": " + Hexadecimal(data.first(std::min(data.size(), kShownRawBytes)));
      return data.size() > kShownRawBytes ? value + " ..." : value;
    }
  }
  return "";
}

}  // namespace

std::string ListDatabase(const Database& database) {
  std::size_t name_width = std::string_view("Property").size();
  for (const PropertyDef& property : database.properties) {
    name_width = std::max(name_width, EscapeText(property.name).size());
  }
  name_width += 2;

  std::string listing =
      "Database " + QuoteText(kDatabaseName) + ": " +
      Counted(database.properties.size(), "property", "properties") + ", " +
      Counted(database.records.size(), "record") + "\n\n  Id  " +
      Padded("Property", name_width) + "Type\n";
  for (const PropertyDef& property : database.properties) {
    const std::string id = std::to_string(property.id);
    listing += std::string(4 - id.size(), ' ') + id + "  " +
               Padded(EscapeText(property.name), name_width) +
               std::to_string(static_cast<int>(property.type)) + " " +
               std::string(KindOf(property.type)) + "\n";
  }
  for (std::size_t i = 0; i < database.records.size(); ++i) {
    const Record& record = database.records[i];
    listing += "\nRecord " + std::to_string(i + 1) + ": " +
               Counted(record.fields.size(), "field") + "\n";
    for (const Field& field : record.fields) {
      listing += "  " + Padded(EscapeText(field.property.name), name_width) +
                 Value(field) + "\n";
    }
  }
  return listing;
}

}  // namespace belldb

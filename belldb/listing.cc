// What a CVD file holds, in words.
#include "belldb/listing.h"

#include <algorithm>
#include <array>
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

// The columns that `text`, in UTF-8, takes: one for each character.
std::size_t ColumnsOf(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

// `text` and spaces up to `width` columns.
std::string Padded(std::string text, std::size_t width) {
  text.append(width - std::min(width, ColumnsOf(text)), ' ');
  return text;
}

// A text decoded and shown in quotes, a piece at a time. False when a
// piece cannot be read.
bool ListText(const Listing& listing, const ByteSource& text) {
  listing.out("\"");
  const bool read =
      DecodeInPieces(*listing.encoding, text, ShownTo(listing.out));
  if (read) listing.out("\"");
  return read;
}

// False when the value's bytes cannot be read.
bool ListValue(const Listing& listing, const Field& field) {
  const ByteSource data =
      Window(*listing.file, field.data_offset, field.length);
  switch (field.property.type) {
    case ValueType::kShortInteger:
    case ValueType::kInteger:
      listing.out(std::to_string(field.integer));
      return true;
    case ValueType::kText:  // without its zero byte
      return ListText(listing, Window(data, 0, data.size - 1));
    case ValueType::kRaw: {
      std::string value = Counted(data.size, "byte");
      std::array<std::uint8_t, kShownRawBytes> first;
      const auto shown = std::span(first).first(static_cast<std::size_t>(
          std::min<std::uint64_t>(kShownRawBytes, data.size)));
      if (!data.read(0, shown)) return false;
      if (!shown.empty()) value += ": " + Hexadecimal(shown);
      if (data.size > kShownRawBytes) value += " ...";
      // The bytes shown stay when the look cannot be read after them.
      listing.out(value);
      if (field.property.id != kAlmData.id) return true;
      const std::string look = DescribeSmaf(data);
      if (look.empty()) return false;  // the data could not be read
      listing.out("; " + look);
      return true;
    }
  }
  return true;
}

}  // namespace

Listing ListFront(const ByteSource& file, const Database& database,
                  const TextEncoding& encoding, TextOut out) {
  std::size_t name_width = std::string_view("Property").size();
  for (const PropertyDef& property : database.properties) {
    name_width =
        std::max(name_width, ColumnsOf(ShownText(encoding, property.name)));
  }
  name_width += 2;

  out("Database " + QuoteText(kDatabaseName) + ": " +
      Counted(database.properties.size(), "property", "properties") + ", " +
      Counted(database.record_count, "record") + "\n\n  Id  " +
      Padded("Property", name_width) + "Type\n");
  for (const PropertyDef& property : database.properties) {
    const std::string id = std::to_string(property.id);
    out(std::string(4 - id.size(), ' ') + id + "  " +
        Padded(ShownText(encoding, property.name), name_width) +
        std::to_string(static_cast<int>(property.type)) + " " +
        std::string(KindOf(property.type)) + "\n");
  }
  return {&file, &encoding, std::move(out), name_width};
}

void ListRecord(const Listing& listing, const Record& record) {
  listing.out("\nRecord " + std::to_string(record.number) + ": " +
              Counted(record.fields.size(), "field") + "\n");
  for (const Field& field : record.fields) {
    listing.out("  " + Padded(ShownText(*listing.encoding, field.property.name),
                              listing.name_width));
    const bool listed = ListValue(listing, field);
    listing.out("\n");
    if (!listed) return;  // the rest could not be read either
  }
}

}  // namespace belldb

// What a CVD file holds, as JSON.
#include "belldb/json_listing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "belldb/bytes.h"
#include "belldb/smaf.h"
#include "belldb/text.h"

namespace belldb {
namespace {

// "4d4d4d44", as JSON carries bytes.
std::string HexOf(std::span<const std::uint8_t> bytes) {
  return Hexadecimal(bytes, "");
}

// UTF-8 `text` for inside a JSON string: the quote, the backslash and each
// control escaped (C0, DEL and C1, U+0080-U+009F), so that what is valid
// JSON can act on no terminal either.
std::string JsonText(std::string_view text) {
  constexpr char kHexDigits[] = "0123456789abcdef";
  std::string json;
  json.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7f) {  // most of any text, at once
      if (byte == '"' || byte == '\\') json += '\\';
      json += text[at++];
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    std::optional<unsigned char> control;
    if (length == 1) control = byte;  // below 0x20, or DEL
    if (length == 2 && byte == 0xc2 &&
        static_cast<unsigned char>(text[at + 1]) < 0xa0) {
      control = static_cast<unsigned char>(text[at + 1]);
    }
    if (control == '\n') {
      json += "\\n";
    } else if (control == '\r') {
      json += "\\r";
    } else if (control == '\t') {
      json += "\\t";
    } else if (control) {
      json += "\\u00";
      json += kHexDigits[*control >> 4];
      json += kHexDigits[*control & 15];
    } else if (length == 0) {
      json += "\\ufffd";  // none comes: the texts given are UTF-8
    } else {
      json.append(text.substr(at, length));
    }
    at += std::max<std::size_t>(length, 1);
  }
  return json;
}

std::string Quoted(std::string_view text) {
  return "\"" + JsonText(text) + "\"";
}

// A byte string whose bytes are all at hand, with its text when it has one.
std::string ByteString(std::string_view bytes,
                       const std::optional<std::string>& text) {
  std::string json = "{\"hex\":\"" + HexOf(BytesOf(bytes)) + "\"";
  if (text) json += ",\"text\":" + Quoted(*text);
  return json + "}";
}

// A file's name is text when it is UTF-8, as names are on Linux and as the
// program holds Windows' names.
std::optional<std::string> NameText(std::string_view name) {
  if (!IsUtf8(name)) return std::nullopt;
  return std::string(name);
}

// A stored text as a byte string, read a piece at a time: its hexadecimal
// in one pass, which also finds whether it all decodes, and then its text.
// False when a piece cannot be read; the object is closed all the same.
bool WriteByteString(const JsonListing& listing, const ByteSource& bytes) {
  const TextOut& out = listing.out;
  bool decodes = true;
  const DecodedOut tried{
      .text = [](std::string_view) {},
      .fault = [&decodes](std::uint8_t) { decodes = false; }};
  out("{\"hex\":\"");
  bool read = DecodeInPieces(*listing.encoding, bytes, tried,
                             [&out](std::span<const std::uint8_t> piece, bool) {
                               out(HexOf(piece));
                               return true;
                             });
  out("\"");
  if (read && decodes) {
    const DecodedOut text{
        .text = [&out](std::string_view utf8) { out(JsonText(utf8)); },
        .fault = [](std::uint8_t) {}};
    out(",\"text\":\"");
    read = DecodeInPieces(*listing.encoding, bytes, text);
    out("\"");
  }
  out("}");
  return read;
}

// A field's value after its head. What the walk of the file holds, an
// integer or where raw bytes begin, is written before anything is read, so
// that a field whose reads fail keeps the member that its type requires;
// false when a read fails, with what was begun closed all the same.
bool WriteValue(const JsonListing& listing, const Field& field) {
  const ByteSource data =
      Window(*listing.file, field.data_offset, field.length);
  switch (field.property.type) {
    case ValueType::kShortInteger:
    case ValueType::kInteger:
      listing.out(",\"value\":" + std::to_string(field.integer));
      return true;
    case ValueType::kText:  // without its zero byte
      listing.out(",\"text\":");
      return WriteByteString(listing, Window(data, 0, data.size - 1));
    case ValueType::kRaw: {
      listing.out(",\"offset\":" + std::to_string(field.data_offset));
      if (field.property.id != kAlmData.id) return true;
      SoundForm sound;
      const std::string look = DescribeSmaf(data, &sound);
      if (look.empty()) return false;  // the data could not be read
      std::string members = ",\"look\":" + Quoted(look);
      if (sound.rate) members += ",\"rate\":" + std::to_string(*sound.rate);
      if (sound.milliseconds) {
        members += ",\"seconds\":" + SecondsOf(*sound.milliseconds);
      }
      listing.out(members);
      return true;
    }
  }
  return true;
}

// The look's facts about sound data, as the object "sound"; none when the
// data cannot be read.
std::optional<std::string> SoundObject(const ByteSource& data) {
  SoundForm sound;
  if (DescribeSmaf(data, &sound).empty()) return std::nullopt;
  std::string json =
      std::string("{\"smaf\":") + (sound.smaf ? "true" : "false");
  if (sound.rate) json += ",\"rate\":" + std::to_string(*sound.rate);
  if (sound.channels) {
    json += ",\"channels\":" + std::to_string(*sound.channels);
  }
  if (sound.coding) json += ",\"coding\":" + Quoted(*sound.coding);
  if (sound.bits) json += ",\"bits\":" + std::to_string(*sound.bits);
  if (sound.milliseconds) {
    json += ",\"seconds\":" + SecondsOf(*sound.milliseconds);
  }
  if (sound.smaf) json += ",\"tracks\":" + std::to_string(sound.tracks);
  json += ",\"faults\":[";
  for (const SmafFault& fault : sound.faults) {
    if (&fault != &sound.faults.front()) json += ",";
    json += "{\"code\":" + Quoted(fault.code) +
            ",\"offset\":" + std::to_string(fault.offset) +
            ",\"words\":" + Quoted(fault.words) + "}";
  }
  return json + "],\"fault_count\":" + std::to_string(sound.fault_count) + "}";
}

// The bell of `record`, the file's first: its name, memo and sound, as far
// as the record has them. False when a value cannot be read; the object is
// closed all the same.
bool WriteBell(const JsonListing& listing, const Record& record) {
  listing.out(",\"bell\":{");
  const char* comma = "";
  for (const PropertyDef* property : {&kAlmName, &kAlmMemo}) {
    const Field* field = FindField(record, property->id);
    if (field == nullptr) continue;
    listing.out(std::string(comma) + "\"" +
                (property == &kAlmName ? "name" : "memo") + "\":");
    comma = ",";
    // A text without its zero byte.
    if (!WriteByteString(listing, Window(*listing.file, field->data_offset,
                                         field->length - 1))) {
      listing.out("}");
      return false;
    }
  }
  const Field* data = FindField(record, kAlmData.id);
  const std::optional<std::string> sound =
      data ? SoundObject(Window(*listing.file, data->data_offset, data->length))
           : std::string();
  if (sound && !sound->empty()) {
    listing.out(std::string(comma) + "\"sound\":" + *sound);
  }
  listing.out("}");
  return sound.has_value();
}

// A property's id, name and type, as the table and each field give them.
std::string PropertyMembers(const TextEncoding& encoding,
                            const PropertyDef& property) {
  return "\"id\":" + std::to_string(property.id) + ",\"name\":" +
         ByteString(property.name, DecodedText(encoding, property.name)) +
         ",\"type\":" + std::to_string(static_cast<int>(property.type));
}

// Why a file is unreadable: our words, and the system's when it has some.
std::string WhyMembers(std::string_view problem, std::string_view reason) {
  return ",\"problem\":" + Quoted(problem) +
         (reason.empty() ? "" : ",\"reason\":" + Quoted(reason));
}

}  // namespace

JsonListing JsonFront(std::string_view file_name, const ByteSource& file,
                      const Database& database, const TextEncoding& encoding,
                      TextOut out) {
  out("{\"file\":" + ByteString(file_name, NameText(file_name)) +
      ",\"encoding\":" +
      Quoted(encoding.name.empty() ? "ASCII" : encoding.name));
  std::string front = ",\"database\":{\"name\":" +
                      ByteString(kDatabaseName, std::string(kDatabaseName)) +
                      ",\"properties\":[";
  for (const PropertyDef& property : database.properties) {
    if (&property != &database.properties.front()) front += ",";
    front += "{" + PropertyMembers(encoding, property) + "}";
  }
  front += "],\"record_count\":" + std::to_string(database.record_count) +
           ",\"records\":[";
  return {&file, &encoding, std::move(out), std::move(front)};
}

bool JsonRecord(JsonListing& listing, const Record& record) {
  // The record is listed even where the bell could not be read: a read
  // that failed once may not fail again, and what can be read is told.
  bool bell = true;
  if (!listing.has_records) {
    bell = WriteBell(listing, record);
    listing.out(listing.database_front);
    listing.has_records = true;
  } else {
    listing.out(",");
  }
  listing.out("{\"number\":" + std::to_string(record.number) + ",\"fields\":[");
  bool read = true;
  for (const Field& field : record.fields) {
    if (&field != &record.fields.front()) listing.out(",");
    listing.out("{" + PropertyMembers(*listing.encoding, field.property) +
                ",\"length\":" + std::to_string(field.length));
    read = WriteValue(listing, field);
    listing.out("}");
    if (!read) break;  // the rest could not be read either
  }
  listing.out("]}");
  return bell && read;
}

void JsonEnd(JsonListing& listing, std::string_view problem,
             std::string_view reason) {
  if (!listing.has_records) listing.out(listing.database_front);
  listing.has_records = true;
  if (problem.empty()) {
    listing.out("]},\"status\":\"undamaged\"}\n");
  } else {
    listing.out("]},\"status\":\"unreadable\"" + WhyMembers(problem, reason) +
                "}\n");
  }
}

std::string JsonDamaged(std::string_view file_name, const Damage& damage) {
  return "{\"file\":" + ByteString(file_name, NameText(file_name)) +
         ",\"status\":\"damaged\",\"offset\":" + std::to_string(damage.offset) +
         ",\"problem\":" + Quoted(damage.problem) + "}\n";
}

std::string JsonUnreadable(std::string_view file_name, std::string_view problem,
                           std::string_view reason) {
  return "{\"file\":" + ByteString(file_name, NameText(file_name)) +
         ",\"status\":\"unreadable\"" + WhyMembers(problem, reason) + "}\n";
}

std::string JsonVersion(std::string_view program, std::string_view version) {
  return "{\"program\":" + Quoted(program) + ",\"version\":" + Quoted(version) +
         "}\n";
}

}  // namespace belldb

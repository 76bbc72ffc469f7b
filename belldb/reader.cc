// The reader of a whole CVD file.
#include "belldb/reader.h"

#include <array>
#include <bitset>
#include <optional>
#include <string_view>
#include <utility>

#include "belldb/bytes.h"
#include "belldb/text.h"

namespace belldb {
namespace {

// Field ids and type codes are single bytes.
using DeclaredProperties = std::array<std::optional<PropertyDef>, 256>;

// The file and the offset of the next item. The first fault found ends the
// read: each step returns false once `damage` is set.
struct Scan {
  explicit Scan(std::span<const std::uint8_t> bytes) : file(bytes) {}

  std::span<const std::uint8_t> file;
  std::size_t offset = 0;
  std::optional<Damage> damage;

  std::size_t Remaining() const { return file.size() - offset; }

  bool Fail(std::size_t at, std::string problem) {
    damage = Damage{at, std::move(problem)};
    return false;
  }

  // The next `size` bytes, which hold `what`, unless the file ends first.
  bool Take(std::size_t size, const std::string& what,
            std::span<const std::uint8_t>& bytes) {
    if (Remaining() == 0) {
      return Fail(offset, what + " is missing: the file ends here");
    }
    if (size > Remaining()) {
      return Fail(offset, what + " is cut short: it takes " +
                              Counted(size, "byte") + ", and " +
                              CountedVerb(Remaining(), "remain"));
    }
    bytes = file.subspan(offset, size);
    offset += size;
    return true;
  }

  bool TakeU32(const std::string& what, std::uint32_t& value) {
    std::span<const std::uint8_t> bytes;
    if (!Take(4, what, bytes)) return false;
    value = GetLittleEndian(bytes);
    return true;
  }
};

// The entry that the format itself gives `id`, if any.
const PropertyDef* FormatProperty(std::uint8_t id) {
  for (const PropertyDef& property : kPropertyTable) {
    if (property.id == id) return &property;
  }
  return nullptr;
}

// The format fills a name area up with zeros after the name's own zero.
bool CheckNameArea(Scan& scan, std::size_t area_at,
                   std::span<const std::uint8_t> area,
                   const std::string& what) {
  for (std::size_t i = GetName(area).size(); i < area.size(); ++i) {
    if (area[i] != 0) {
      return scan.Fail(area_at + i, what + " is followed by the byte " +
                                        std::to_string(area[i]) +
                                        " in its zero-filled area");
    }
  }
  return true;
}

bool ReadPropertyEntry(Scan& scan, std::uint64_t number,
                       DeclaredProperties& declared, Database& database) {
  const std::string entry = "property entry " + std::to_string(number);
  const std::size_t at = scan.offset;
  std::span<const std::uint8_t> bytes;
  if (!scan.Take(kPropertyEntrySize, entry, bytes)) return false;
  const std::uint8_t id = bytes[0];
  const std::span<const std::uint8_t> name_area =
      bytes.subspan(1, kPropertyNameSize);
  const std::string_view name = GetName(name_area);
  const std::size_t type_at = at + 1 + kPropertyNameSize;
  const std::uint8_t type = bytes[1 + kPropertyNameSize];

  if (!CheckNameArea(scan, at + 1, name_area,
                     "the name of " + entry + " (" + EscapeText(name) + ")")) {
    return false;
  }
  if (type > static_cast<std::uint8_t>(ValueType::kRaw)) {
    return scan.Fail(type_at,
                     entry + " (" + EscapeText(name) + ") has the type code " +
                         std::to_string(type) + ", which is none of 0 to 3");
  }
  if (declared[id]) {
    return scan.Fail(at,
                     entry + " declares id " + std::to_string(id) + " again");
  }
  if (const PropertyDef* own = FormatProperty(id)) {
    if (name != own->name) {
      return scan.Fail(at + 1, entry + " names id " + std::to_string(id) + " " +
                                   QuoteText(name) + "; the format names it " +
                                   std::string(own->name));
    }
    if (type != static_cast<std::uint8_t>(own->type)) {
      return scan.Fail(
          type_at, entry + " (" + std::string(name) + ") has type " +
                       std::to_string(type) + "; the format gives it type " +
                       std::to_string(static_cast<int>(own->type)));
    }
  }
  // The listing shows fields by their properties' names, so a name stands
  // for one id: none other than the format's own for its names.
  const auto name_of_another = [&](const PropertyDef& other) {
    return other.name == name && other.id != id;
  };
  for (const PropertyDef& other : kPropertyTable) {
    if (name_of_another(other)) {
      return scan.Fail(at + 1, entry + " names id " + std::to_string(id) + " " +
                                   QuoteText(name) + ", which the format " +
                                   "gives id " + std::to_string(other.id));
    }
  }
  for (const PropertyDef& other : database.properties) {
    if (name_of_another(other)) {
      return scan.Fail(at + 1, entry + " names id " + std::to_string(id) + " " +
                                   QuoteText(name) + ", the name of id " +
                                   std::to_string(other.id) + " already");
    }
  }
  declared[id] = PropertyDef{id, name, static_cast<ValueType>(type)};
  database.properties.push_back(*declared[id]);
  return true;
}

// The data of an integer field are its width, of a text field its
// characters and their zero byte.
bool CheckValue(Scan& scan, const Field& field, const std::string& named) {
  const std::size_t length_at = field.offset + 2;
  const std::size_t length = field.data.size();
  switch (field.property.type) {
    case ValueType::kInteger:
      if (length == 4) return true;
      return scan.Fail(length_at, named + " holds " + Counted(length, "byte") +
                                      "; an integer of type 1 takes 4");
    case ValueType::kShortInteger:
      if (length >= 1 && length <= 4) return true;
      return scan.Fail(length_at, named + " holds " + Counted(length, "byte") +
                                      "; an integer of type 0 takes 1 to 4");
    case ValueType::kText:
      if (length == 0) {
        return scan.Fail(length_at,
                         named + " is empty; a text ends with a zero byte");
      }
      if (field.data.back() == 0) return true;
      return scan.Fail(field.offset + kFieldHeadSize + length - 1,
                       named + " does not end with a zero byte");
    case ValueType::kRaw:
      return true;
  }
  return true;
}

bool ReadField(Scan& scan, const DeclaredProperties& declared,
               const std::string& field, std::bitset<256>& seen,
               Record& record) {
  const std::size_t at = scan.offset;
  std::span<const std::uint8_t> head;
  if (!scan.Take(kFieldHeadSize, "the head of " + field, head)) return false;
  const std::uint8_t id = head[0];
  const std::uint8_t type = head[1];
  const std::uint32_t length = GetLittleEndian(head.subspan(2, 4));

  const std::optional<PropertyDef>& property = declared[id];
  if (!property) {
    return scan.Fail(at, field + " has id " + std::to_string(id) +
                             ", which the property table does not declare");
  }
  const std::string named = field + " (" + EscapeText(property->name) + ")";
  if (seen[id]) {
    return scan.Fail(at, named + " repeats a property that the record holds");
  }
  if (type != static_cast<std::uint8_t>(property->type)) {
    return scan.Fail(at + 1,
                     named + " has type " + std::to_string(type) +
                         "; the property table declares type " +
                         std::to_string(static_cast<int>(property->type)));
  }
  if (length > scan.Remaining()) {
    return scan.Fail(at + 2, "the length of " + named + ", " +
                                 Counted(length, "byte") +
                                 ", runs past the end of the file: " +
                                 CountedVerb(scan.Remaining(), "remain"));
  }
  const Field read{at, *property, scan.file.subspan(scan.offset, length)};
  scan.offset += length;
  if (!CheckValue(scan, read, named)) return false;
  seen.set(id);
  record.fields.push_back(read);
  return true;
}

bool ReadRecord(Scan& scan, const DeclaredProperties& declared,
                Record& record) {
  const std::string name = "record " + std::to_string(record.number);
  std::span<const std::uint8_t> count;
  if (!scan.Take(1, "the field count of " + name, count)) return false;
  record.fields.clear();
  std::bitset<256> seen;
  for (std::size_t i = 1; i <= count[0]; ++i) {
    const std::string field = "field " + std::to_string(i) + " of " + name;
    if (!ReadField(scan, declared, field, seen, record)) return false;
  }

  // The sound data's length is stated twice: in AlmDataLen and in the
  // AlmData field's own head. A record has both of them or neither.
  const Field* data_length = FindField(record, kAlmDataLen.id);
  const Field* data = FindField(record, kAlmData.id);
  if (data_length == nullptr && data == nullptr) return true;
  if (data == nullptr) {
    return scan.Fail(data_length->offset,
                     name + " has an AlmDataLen field but no AlmData");
  }
  if (data_length == nullptr) {
    return scan.Fail(data->offset,
                     name + " has an AlmData field but no AlmDataLen");
  }
  const std::uint32_t stated = GetLittleEndian(data_length->data);
  if (stated == data->data.size()) return true;
  return scan.Fail(data_length->offset + kFieldHeadSize,
                   name + "'s AlmDataLen is " + std::to_string(stated) +
                       ", but its AlmData field holds " +
                       Counted(data->data.size(), "byte"));
}

bool Read(Scan& scan, const RecordVisitor& visit, Database& database) {
  std::span<const std::uint8_t> name_area;
  if (!scan.Take(kDatabaseNameSize, "the database name", name_area)) {
    return false;
  }
  const std::string_view name = GetName(name_area);
  if (name != kDatabaseName) {
    return scan.Fail(0, "not a bell database: its name is " + QuoteText(name) +
                            ", not " + QuoteText(kDatabaseName));
  }
  if (!CheckNameArea(scan, 0, name_area, "the database name")) return false;

  // Each entry is read before the next is taken, so a count larger than
  // the file can hold meets its end and is never allocated for.
  std::uint32_t property_count = 0;
  if (!scan.TakeU32("the property count", property_count)) return false;
  DeclaredProperties declared;
  for (std::uint64_t i = 1; i <= property_count; ++i) {
    if (!ReadPropertyEntry(scan, i, declared, database)) return false;
  }

  const std::string constant = "the byte after the property table";
  const std::size_t constant_at = scan.offset;
  std::span<const std::uint8_t> constant_byte;
  if (!scan.Take(1, constant, constant_byte)) return false;
  if (constant_byte[0] != kConstantByte) {
    return scan.Fail(constant_at, constant + " is " +
                                      std::to_string(constant_byte[0]) +
                                      ", not " + std::to_string(kConstantByte));
  }

  if (!scan.TakeU32("the record count", database.record_count)) return false;
  // One record at a time, its storage used again for the next.
  Record record;
  for (record.number = 1; record.number <= database.record_count;
       ++record.number) {
    if (!ReadRecord(scan, declared, record)) return false;
    if (visit) visit(record);
  }

  if (scan.Remaining() == 0) return true;
  return scan.Fail(scan.offset, "the file goes on for " +
                                    Counted(scan.Remaining(), "byte") +
                                    " after its last record");
}

}  // namespace

std::variant<Database, Damage> ReadDatabase(std::span<const std::uint8_t> file,
                                            const RecordVisitor& visit) {
  Scan scan(file);
  Database database;
  if (Read(scan, visit, database)) return database;
  return std::move(*scan.damage);
}

const Field* FindField(const Record& record, std::uint8_t id) {
  for (const Field& field : record.fields) {
    if (field.property.id == id) return &field;
  }
  return nullptr;
}

}  // namespace belldb

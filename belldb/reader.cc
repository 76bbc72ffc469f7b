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
// read: each step returns false once `damage` is set, or when the file
// could not be read.
struct Scan {
  // Keeps a reference, so the source must outlive the scan; ReadDatabase makes one scan per call
  // and drops it on return.
  explicit Scan(const ByteSource& source) : file(source) {}

  const ByteSource& file;
  // At most file.size: Take and ReadField compare a length with Remaining() before they add it
  // here. Otherwise the subtraction in Remaining() would wrap round to a huge count.
  std::uint64_t offset = 0;
  std::optional<Damage> damage;
  // When a step returns false, either this is set or `damage` holds a value; ReadDatabase tells
  // the two outcomes apart by it.
  bool unreadable = false;

  std::uint64_t Remaining() const { return file.size - offset; }

  // Returns false so that a check can record its fault and leave in one statement.
  bool Fail(std::uint64_t at, std::string problem) {
    damage = Damage{at, std::move(problem)};
    return false;
  }

  // Reads `into.size()` bytes at `at`, which lie within the file.
  bool ReadAt(std::uint64_t at, std::span<std::uint8_t> into) {
    // Each read overwrites the flag, so a caller has to stop at the first false; a later read that
    // worked would clear it.
    unreadable = !file.read(at, into);
    return !unreadable;
  }

  // The next `into.size()` bytes, which hold `what`, unless the file ends
  // first.
  bool Take(const std::string& what, std::span<std::uint8_t> into) {
    // Both faults are placed at the item's start, not at the file's end: a file of 22 bytes ends
    // inside the property count, and the offset given is 20.
    if (Remaining() == 0) {
      return Fail(offset, what + " is missing: the file ends here");
    }
    if (into.size() > Remaining()) {
      return Fail(offset, what + " is cut short: it takes " +
                              Counted(into.size(), "byte") + ", and " +
                              CountedVerb(Remaining(), "remain"));
    }
    if (!ReadAt(offset, into)) return false;
    offset += into.size();
    return true;
  }

  bool TakeU32(const std::string& what, std::uint32_t& value) {
    std::array<std::uint8_t, 4> bytes;
    if (!Take(what, bytes)) return false;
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
bool CheckNameArea(Scan& scan, std::uint64_t area_at,
                   std::span<const std::uint8_t> area,
                   const std::string& what) {
  // Starts at the name's own zero. With "Tempo" at 25, its zero is at 30, and a stray byte after
  // that is reported at 31.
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
  // Kept before Take moves the offset on, as the faults below point into the entry. Entry 2 starts
  // at 47, so its name area is at 48 and its type code at 69.
  const std::uint64_t at = scan.offset;
  std::array<std::uint8_t, kPropertyEntrySize> bytes;
  if (!scan.Take(entry, bytes)) return false;
  const std::uint8_t id = bytes[0];
  const std::span<const std::uint8_t> name_area =
      std::span(bytes).subspan(1, kPropertyNameSize);
  // Views the local `bytes`, so it is good for this call only; the database keeps the copy made
  // further down.
  const std::string_view name = GetName(name_area);
  const std::uint64_t type_at = at + 1 + kPropertyNameSize;
  const std::uint8_t type = bytes[1 + kPropertyNameSize];

  if (!CheckNameArea(scan, at + 1, name_area,
                     "the name of " + entry + " (" + EscapeText(name) + ")")) {
    return false;
  }
  // Has to come before the cast to ValueType below: CheckValue switches on the kept type and has
  // cases for these four codes only.
  if (type > static_cast<std::uint8_t>(ValueType::kRaw)) {
    return scan.Fail(type_at,
                     entry + " (" + EscapeText(name) + ") has the type code " +
                         std::to_string(type) + ", which is none of 0 to 3");
  }
  // This also bounds the table: there are 256 ids, so a 257th entry cannot pass, whatever the
  // property count says.
  if (declared[id]) {
    return scan.Fail(at,
                     entry + " declares id " + std::to_string(id) + " again");
  }
  // An id that the format does not define skips both comparisons: it may have any of the four
  // types, and its name is only checked for clashes below.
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
  // Holds even when the file leaves the format's own entry out: id 32 named AlmMemo is refused
  // whether or not the table declares id 7.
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
  // At most one entry per id gets this far, so the names fit their room.
  char* const kept =
      &database.names[database.properties.size() * kPropertyNameSize];
  // No zero byte is copied after the name, since the view made next carries the length.
  std::copy(name.begin(), name.end(), kept);
  declared[id] = PropertyDef{id, std::string_view(kept, name.size()),
                             static_cast<ValueType>(type)};
  // `declared` finds a property by id for ReadField, while `properties` keeps the table's order;
  // both view the same characters in `names`.
  database.properties.push_back(*declared[id]);
  return true;
}

// The data of an integer field are its width, of a text field its
// characters and their zero byte.
bool CheckValue(Scan& scan, Field& field, const std::string& named) {
  // A field's head is its id, its type and then four bytes of length, so the length starts at 2.
  const std::uint64_t length_at = field.offset + 2;
  const std::size_t length = field.length;
  // The two integer types break out to the shared read below; text and raw data return from their
  // own cases and leave `integer` at 0.
  switch (field.property.type) {
    case ValueType::kInteger:
      if (length != 4) {
        return scan.Fail(length_at, named + " holds " +
                                        Counted(length, "byte") +
                                        "; an integer of type 1 takes 4");
      }
      break;
    case ValueType::kShortInteger:
      // The upper bound also keeps first(length) below within the four-byte array.
      if (length < 1 || length > 4) {
        return scan.Fail(length_at, named + " holds " +
                                        Counted(length, "byte") +
                                        "; an integer of type 0 takes 1 to 4");
      }
      break;
    case ValueType::kText: {
      if (length == 0) {
        return scan.Fail(length_at,
                         named + " is empty; a text ends with a zero byte");
      }
      // The length is at least 1 here, so this cannot fall before the data, and ReadField has
      // checked that the data lie within the file.
      const std::uint64_t last_at = field.data_offset + length - 1;
      std::uint8_t last;
      if (!scan.ReadAt(last_at, std::span(&last, 1))) return false;
      if (last == 0) return true;
      return scan.Fail(last_at, named + " does not end with a zero byte");
    }
    case ValueType::kRaw:
      return true;
  }
  std::array<std::uint8_t, 4> value;
  const auto bytes = std::span(value).first(length);
  if (!scan.ReadAt(field.data_offset, bytes)) return false;
  // Fewer than four bytes give the low end of an unsigned value: 78 00 is 0x78, and 00 01 00 is
  // 256.
  field.integer = GetLittleEndian(bytes);
  return true;
}

bool ReadField(Scan& scan, const DeclaredProperties& declared,
               const std::string& field, std::bitset<256>& seen,
               Record& record) {
  const std::uint64_t at = scan.offset;
  std::array<std::uint8_t, kFieldHeadSize> head;
  if (!scan.Take("the head of " + field, head)) return false;
  const std::uint8_t id = head[0];
  const std::uint8_t type = head[1];
  const std::uint32_t length = GetLittleEndian(std::span(head).subspan(2, 4));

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
  // Counted from the end of the head. In a file cut to 359 bytes, a sound whose data start at 354
  // has 5 bytes left for its 6.
  if (length > scan.Remaining()) {
    return scan.Fail(at + 2, "the length of " + named + ", " +
                                 Counted(length, "byte") +
                                 ", runs past the end of the file: " +
                                 CountedVerb(scan.Remaining(), "remain"));
  }
  Field read{at, *property, scan.offset, length, 0};
  // Steps over the data without reading them; CheckValue works from the field's own data_offset,
  // so the move does not disturb it.
  scan.offset += length;
  if (!CheckValue(scan, read, named)) return false;
  seen.set(id);
  record.fields.push_back(read);
  return true;
}

bool ReadRecord(Scan& scan, const DeclaredProperties& declared,
                Record& record) {
  const std::string name = "record " + std::to_string(record.number);
  std::array<std::uint8_t, 1> count;
  if (!scan.Take("the field count of " + name, count)) return false;
  // Without this the fields of the record before would be handed over again with this one's.
  record.fields.clear();
  std::bitset<256> seen;
  // The counter is wider than a byte, as one of eight bits could not get past a count of 255.
  for (std::size_t i = 1; i <= count[0]; ++i) {
    const std::string field = "field " + std::to_string(i) + " of " + name;
    if (!ReadField(scan, declared, field, seen, record)) return false;
  }

  // The sound data's length is stated twice: in AlmDataLen and in the
  // AlmData field's own head. A record has both of them or neither.
  const Field* data_length = FindField(record, kAlmDataLen.id);
  // Looked up once all the fields are read, since either may come first. The pointers go into
  // record.fields, which must not grow while they are in use.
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
  // CheckValue has filled this in: ReadPropertyEntry accepts AlmDataLen only with the integer type
  // that the format gives it.
  const std::uint32_t stated = data_length->integer;
  if (stated == data->length) return true;
  // Points at the value rather than at the field's id: 335 for a field at 329.
  return scan.Fail(data_length->offset + kFieldHeadSize,
                   name + "'s AlmDataLen is " + std::to_string(stated) +
                       ", but its AlmData field holds " +
                       Counted(data->length, "byte"));
}

// Each step starts where the one before left scan.offset, so the order of the calls is the file's
// layout.
bool Read(Scan& scan, const RecordVisitor& visit, Database& database) {
  std::array<std::uint8_t, kDatabaseNameSize> name_area;
  if (!scan.Take("the database name", name_area)) return false;
  const std::string_view name = GetName(name_area);
  // Compared before the rest of the area is checked, so a file of another kind is reported by its
  // name and not by a stray byte.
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
  // Has to exist before the first ReadPropertyEntry, which copies into it.
  database.names = std::make_unique<char[]>(256 * kPropertyNameSize);
  // A 32-bit counter could not pass a count of 4294967295; record.number below is 64 bits wide for
  // the same reason.
  for (std::uint64_t i = 1; i <= property_count; ++i) {
    if (!ReadPropertyEntry(scan, i, declared, database)) return false;
  }

  const std::string constant = "the byte after the property table";
  const std::uint64_t constant_at = scan.offset;
  std::array<std::uint8_t, 1> constant_byte;
  if (!scan.Take(constant, constant_byte)) return false;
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
    // Calling an empty std::function would throw, hence the test. The visitor gets the one Record
    // that the next round overwrites, so it must copy what it wants to keep.
    if (visit) visit(record);
  }

  if (scan.Remaining() == 0) return true;
  return scan.Fail(scan.offset, "the file goes on for " +
                                    Counted(scan.Remaining(), "byte") +
                                    " after its last record");
}

}  // namespace

std::variant<Database, Damage, Unreadable> ReadDatabase(
    const ByteSource& file, const RecordVisitor& visit) {
  Scan scan(file);
  Database database;
  // Moves the pointer in `names` and not the characters, so the names in records that a visitor
  // copied stay valid as long as the returned Database does. On a failure they end with this call.
  if (Read(scan, visit, database)) return database;
  if (scan.unreadable) return Unreadable{};
  // Read failed though the file could be read, so a call of Fail has set `damage`.
  return std::move(*scan.damage);
}

// The first match is the only one, as ReadField refuses a repeated id. The pointer is good until
// the record's fields change.
const Field* FindField(const Record& record, std::uint8_t id) {
  for (const Field& field : record.fields) {
    if (field.property.id == id) return &field;
  }
  return nullptr;
}

}  // namespace belldb

// The reader of a CVD file: it checks every byte of the layout, and hands
// over the property table and each record in turn, reading only the heads
// and the small fields, never the sound or a memo whole.
#ifndef TUNEPAK_BELLDB_READER_H_
#define TUNEPAK_BELLDB_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "belldb/byte_source.h"
#include "belldb/format.h"

namespace belldb {

// One field of a record, as its property declares it. Its data stay in the
// file, but for an integer's value.
struct Field {
  std::uint64_t offset;       // of the field's id byte
  PropertyDef property;       // the table's entry for the field's id
  std::uint64_t data_offset;  // of its data, after the field's head
  std::uint32_t length;       // of its data; a text's counts its zero byte
  std::uint32_t integer;      // the value of an integer field, else 0
};

// A record's fields in the file's order: at most 255, as its field count is
// one byte.
struct Record {
  std::uint64_t number = 0;  // 1 for the file's first
  std::vector<Field> fields;
};

// The front of the file. Ids are single bytes, none declared twice, so the
// table holds at most 256 properties.
struct Database {
  std::vector<PropertyDef> properties;  // in the table's order
  std::uint32_t record_count = 0;
  // The names that `properties` view: room for all 256, taken at once, so
  // that the views stay valid as the database is moved.
  std::unique_ptr<char[]> names;
};

// What is wrong with a damaged file, and the offset of the byte where it is.
struct Damage {
  std::uint64_t offset;
  std::string problem;
};

// The file's bytes could not be read, or were fewer than its size.
struct Unreadable {};

// Given each record once it is read and checked. The record lives only until
// the next one is read.
using RecordVisitor = std::function<void(const Record&)>;

// Reads and checks `file`, front to back. The layout is followed generally:
// any number of properties and records, and fields in any order; the ids
// that the format defines must keep their names and types. Every length is
// checked against the bytes that remain before it is used, and each record
// is handed to `visit` (when given) as soon as it is checked, then forgotten:
// however many records a file holds and however long its fields, reading it
// takes the same small amount of memory. The records before a fault have
// been visited when the fault is returned.
std::variant<Database, Damage, Unreadable> ReadDatabase(
    const ByteSource& file, const RecordVisitor& visit = nullptr);

// The record's field with property `id`, or null when it has none.
const Field* FindField(const Record& record, std::uint8_t id);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_READER_H_

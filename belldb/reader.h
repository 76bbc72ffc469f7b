// The reader of a whole CVD file held in memory: it checks every item of the
// layout and yields the property table and the records, or the first fault.
#ifndef TUNEPAK_BELLDB_READER_H_
#define TUNEPAK_BELLDB_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "belldb/format.h"

namespace belldb {

// One field of a record, as its property declares it. Names and data are
// views into the file's bytes.
struct Field {
  std::size_t offset;    // of the field's id byte
  PropertyDef property;  // the table's entry for the field's id
  std::span<const std::uint8_t> data;
};

struct Record {
  std::vector<Field> fields;  // in the file's order
};

struct Database {
  std::vector<PropertyDef> properties;  // in the table's order
  std::vector<Record> records;
};

// What is wrong with a damaged file, and the offset of the byte where it is.
struct Damage {
  std::size_t offset;
  std::string problem;
};

// Reads and checks `file`. The layout is followed generally: any number of
// properties and records, and fields in any order; the ids that the format
// defines must keep their names and types. Every length is checked against
// the bytes that remain before it is used, so nothing larger than the file
// is ever taken.
std::variant<Database, Damage> ReadDatabase(std::span<const std::uint8_t> file);

// The record's field with property `id`, or null when it has none.
const Field* FindField(const Record& record, std::uint8_t id);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_READER_H_

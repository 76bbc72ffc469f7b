// The fixed front of every CVD file.
#include "belldb/header.h"

#include <array>

#include "belldb/bytes.h"
#include "belldb/format.h"

namespace belldb {

// Builds each piece in a local buffer and hands it to the sink in file order, 24 + 10 * 23 + 1 + 4
// = 259 bytes, stopping at the first refusal with earlier pieces already written.
bool WriteHeader(const ByteSink& sink, std::string* reason) {
  std::array<std::uint8_t, kDatabaseNameSize + 4> front;
  PutName(front.data(), kDatabaseNameSize, kDatabaseName);
  PutU32(&front[kDatabaseNameSize], kPropertyCount);
  if (!sink.write(front, reason)) return false;

  for (const PropertyDef& property : kPropertyTable) {
    // Starts uninitialised, so the three stores must cover all 23 bytes: id at 0, zero-filled name
    // at 1 to 21, type at 22.
    std::array<std::uint8_t, kPropertyEntrySize> entry;
    entry[0] = property.id;
    PutName(&entry[1], kPropertyNameSize, property.name);
    entry[1 + kPropertyNameSize] = static_cast<std::uint8_t>(property.type);
    if (!sink.write(entry, reason)) return false;
  }

  std::array<std::uint8_t, 4> record_count;
  PutU32(record_count.data(), kRecordCount);
  // The && keeps the count from being written after a refused constant byte.
  return sink.write(std::array{kConstantByte}, reason) &&
         sink.write(record_count, reason);
}

}  // namespace belldb

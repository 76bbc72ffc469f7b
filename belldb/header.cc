// The fixed front of every CVD file.
#include "belldb/header.h"

#include <array>

#include "belldb/bytes.h"
#include "belldb/format.h"
#include "belldb/output.h"

namespace belldb {

void WriteHeader(const OutputFile& out) {
  std::array<std::uint8_t, kDatabaseNameSize + 4> front;
  PutName(front.data(), kDatabaseNameSize, kDatabaseName);
  PutU32(&front[kDatabaseNameSize], kPropertyCount);
  WriteOrFail(out, front);

  for (const PropertyDef& property : kPropertyTable) {
    std::array<std::uint8_t, kPropertyEntrySize> entry;
    entry[0] = property.id;
    PutName(&entry[1], kPropertyNameSize, property.name);
    entry[1 + kPropertyNameSize] = static_cast<std::uint8_t>(property.type);
    WriteOrFail(out, entry);
  }

  WriteOrFail(out, std::array{kConstantByte});
  std::array<std::uint8_t, 4> record_count;
  PutU32(record_count.data(), kRecordCount);
  WriteOrFail(out, record_count);
}

}  // namespace belldb

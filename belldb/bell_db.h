// The writer's own piece, for the library and its tests: one field written
// whole. The writer's face (BellRecord, WriteDatabase) is in belldb.h.
#ifndef TUNEPAK_BELLDB_BELL_DB_H_
#define TUNEPAK_BELLDB_BELL_DB_H_

#include <cstdint>
#include <span>
#include <string>

#include "belldb/byte_sink.h"
#include "belldb/format.h"

namespace belldb {

// Writes one field: id, type, 32-bit length and data, each its own write.
bool WriteField(const ByteSink& sink, const PropertyDef& property,
                std::span<const std::uint8_t> data, std::string* reason);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BELL_DB_H_

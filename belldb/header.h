// The fixed front of every CVD file: database name, property count, property
// table and the two constants, 259 bytes in all.
#ifndef TUNEPAK_BELLDB_HEADER_H_
#define TUNEPAK_BELLDB_HEADER_H_

#include <string>

#include "belldb/byte_sink.h"

namespace belldb {

// Writes the header to `sink`, where the file starts, a piece at a time:
// its front, each property's entry, the constant byte and the record
// count. False, with `*reason`, when a piece is not taken.
bool WriteHeader(const ByteSink& sink, std::string* reason);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_HEADER_H_

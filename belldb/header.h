// The fixed front of every CVD file: database name, property count, property
// table and the two constants, 259 bytes in all.
#ifndef TUNEPAK_BELLDB_HEADER_H_
#define TUNEPAK_BELLDB_HEADER_H_

#include "belldb/output.h"

namespace belldb {

// Writes the header at the current position of `out`, the start of the file.
void WriteHeader(const OutputFile& out);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_HEADER_H_

// What a CVD file holds, as cvdinfo shows it: the database name, the property
// table, and each record's fields by name with their values.
#ifndef TUNEPAK_BELLDB_LISTING_H_
#define TUNEPAK_BELLDB_LISTING_H_

#include <string>

#include "belldb/reader.h"

namespace belldb {

// Integers appear as numbers, text in quotes with its non-printing bytes
// escaped, and raw data as their length and first 16 bytes in hexadecimal.
std::string ListDatabase(const Database& database);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_LISTING_H_

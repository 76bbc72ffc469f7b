// What a CVD file holds, as cvdinfo shows it: the database name, the property
// table, and each record's fields by name with their values.
#ifndef TUNEPAK_BELLDB_LISTING_H_
#define TUNEPAK_BELLDB_LISTING_H_

#include <cstddef>
#include <functional>
#include <string_view>

#include "belldb/decoding.h"
#include "belldb/reader.h"

namespace belldb {

// Takes the listing's text a piece at a time. No piece is larger than a few
// KiB, so a listing takes little memory whatever the file holds, a long memo
// included.
using TextOut = std::function<void(std::string_view)>;

struct Listing {
  const ByteSource* file;        // that the fields' data are read from
  const TextEncoding* encoding;  // of the texts stored in it
  TextOut out;
  std::size_t name_width;  // of the property column, its spaces included
};

// Lists the front of `file`: the database name, the property table and the
// counts. Returns the listing that each record then goes to.
Listing ListFront(const ByteSource& file, const Database& database,
                  const TextEncoding& encoding, TextOut out);

// Lists one record. Integers appear as numbers, text decoded in quotes with
// its controls and the bytes that decode to nothing escaped, and raw data as
// their length and first 16 bytes in hexadecimal; the sound data also with a
// look at them as SMAF. A value that cannot be read ends the record's listing,
// at the end of its line; the file's source says why.
void ListRecord(const Listing& listing, const Record& record);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_LISTING_H_

// What a CVD file holds, as JSON for scripts: one object a file, on one line,
// told from the same walk of the file as the listing for people. Every byte
// string is {"hex": ..., "text": ...}, its bytes in hexadecimal and, when
// they decode, its text; so nothing is lost, whatever the bytes.
#ifndef TUNEPAK_BELLDB_JSON_LISTING_H_
#define TUNEPAK_BELLDB_JSON_LISTING_H_

#include <string>
#include <string_view>

#include "belldb/decoding.h"
#include "belldb/listing.h"
#include "belldb/reader.h"

namespace belldb {

struct JsonListing {
  const ByteSource* file;        // that the fields' data are read from
  const TextEncoding* encoding;  // of the texts stored in it
  TextOut out;
  // The database's front, up to its records: it follows the bell, whose
  // facts come with the first record.
  std::string database_front = {};
  bool has_records = false;  // so far
};

// The keys of every object come in one order, of those that it has: file,
// encoding, bell, database (what the file holds, as it is read), status,
// offset, problem, reason (why it is not undamaged, once that is known).
//
// Begins the object of an undamaged file called `file_name` (UTF-8 where
// it is text): the name and the encoding of its texts.
JsonListing JsonFront(std::string_view file_name, const ByteSource& file,
                      const Database& database, const TextEncoding& encoding,
                      TextOut out);

// One record, with each field's value: a number, a text, or for raw bytes
// where they are in the file and, for the sound, the look at it as SMAF.
// The first comes after the bell: its name, memo and sound, so that a
// script need not dig for them. False when a value cannot be read; what
// was begun is closed all the same.
bool JsonRecord(JsonListing& listing, const Record& record);

// Ends the object: as an undamaged file, or as one that could not be read
// whole, `problem` saying why, and `reason`, when there is one, in the
// system's words.
void JsonEnd(JsonListing& listing, std::string_view problem = "",
             std::string_view reason = "");

// The whole object of a damaged file, or of one that cannot be read.
std::string JsonDamaged(std::string_view file_name, const Damage& damage);
std::string JsonUnreadable(std::string_view file_name, std::string_view problem,
                           std::string_view reason = "");

// cvdinfo --json --version: the program and its version.
std::string JsonVersion(std::string_view program, std::string_view version);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_JSON_LISTING_H_

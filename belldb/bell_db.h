// The bell database's one record and the writer of a whole CVD file: header,
// field count, then the record's fields, the memo and the sound data last.
#ifndef TUNEPAK_BELLDB_BELL_DB_H_
#define TUNEPAK_BELLDB_BELL_DB_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "belldb/file_io.h"
#include "belldb/format.h"

namespace belldb {

// The values of the record's fixed fields. The members carry the property
// names under which they are stored.
struct BellRecord {
  std::uint32_t AlmId = 0;
  std::uint32_t AlmOutPut = 16;
  std::uint16_t IsSystemData = 2;
  std::uint32_t AlmFormat = 5;
  char AlmName[kAlmNameSize] = {};  // zero-terminated
  std::uint32_t ContID = 0;
  std::uint32_t GrpOrd = 0;
  std::uint32_t AlmDataLen = 0;  // the MMF file's length
};

// The names of the three files, as the user gave them; used in messages.
struct FileNames {
  std::string_view memo;
  std::string_view destination;
  std::string_view mmf;
};

// Writes one field: id, type, 32-bit length and data, each its own write.
void WriteField(FileHandle out, const PropertyDef& property,
                std::span<const std::uint8_t> data);

// Writes the whole file to `destination`, which is open and empty, reading
// the memo (when there is one) and `record.AlmDataLen` bytes of `mmf` as it
// goes. Returns only when the file is complete; any failure ends the run.
void WriteDatabase(const BellRecord& record, FileHandle destination,
                   FileHandle mmf, const std::optional<InputFile>& memo,
                   const FileNames& names);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BELL_DB_H_

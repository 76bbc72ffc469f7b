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
#include "belldb/output.h"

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

// The files whose bytes become the record's last two fields, each read
// whole: while its field is written, or before anything is, with ReadAhead.
struct RecordInputs {
  InputFile mmf;  // measured as the record's AlmDataLen
  std::optional<InputFile> memo;
  std::uint8_t* mmf_bytes = nullptr;  // the bytes, once read ahead
  std::uint8_t* memo_bytes = nullptr;
};

// Writes one field: id, type, 32-bit length and data, each its own write.
void WriteField(const OutputFile& out, const PropertyDef& property,
                std::span<const std::uint8_t> data);

// Reads the memo, when there is one, and the MMF file now, so that a file
// written in place is touched only once both are known to be whole. Any
// failure ends the run, and names the file that failed.
void ReadAhead(RecordInputs& inputs, const FileNames& names);

// Writes the whole file to `destination`, which is open and empty, reading
// the memo (when there is one) and `record.AlmDataLen` bytes of the MMF file
// as it goes, unless they were read ahead. Returns only when the file is
// complete; any failure ends the run, and names the file that failed.
void WriteDatabase(const BellRecord& record, FileHandle destination,
                   RecordInputs& inputs, const FileNames& names);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BELL_DB_H_

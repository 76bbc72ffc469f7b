// The bell database's one record and the writer of a whole CVD file: header,
// field count, then the record's fields, the memo and the sound data last.
// The writer tells each step as it comes and returns what failed; it prints
// nothing and ends nothing, so that a program may say it in its own words.
#ifndef TUNEPAK_BELLDB_BELL_DB_H_
#define TUNEPAK_BELLDB_BELL_DB_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "belldb/byte_sink.h"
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

// A buffer of TakeBuffer's, released when it goes.
struct ReleasesBuffer {
  void operator()(std::uint8_t* buffer) const { ReleaseBuffer(buffer); }
};
using Buffer = std::unique_ptr<std::uint8_t[], ReleasesBuffer>;

// The files whose bytes become the record's last two fields, each read
// whole: while its field is written, or before anything is, with ReadAhead.
struct RecordInputs {
  InputFile mmf;  // measured as the record's AlmDataLen
  std::optional<InputFile> memo;
  Buffer mmf_bytes = nullptr;  // the bytes, once read ahead
  Buffer memo_bytes = nullptr;
};

// The inputs of bytes already in memory, copied as ReadAhead would read
// them, so that no file is needed; none when there is no memory for them.
std::optional<RecordInputs> InputsInMemory(
    std::span<const std::uint8_t> mmf,
    std::optional<std::span<const std::uint8_t>> memo);

// The steps of a write, told as each begins: the header, the field count
// and fixed fields, then for the memo (when there is one) and the sound
// data the reading of the file and the writing of its bytes.
enum class WriteStep {
  kHeader,
  kFields,
  kReadMemo,
  kWriteMemo,
  kReadData,
  kWriteData
};
using Progress = std::function<void(WriteStep)>;

// What stopped a write: no memory for a file's bytes, a file of the inputs
// that did not hold its measured bytes, or the sink that did not take a
// piece; and why, in the system's words or ours (see FailureReason).
struct WriteFailure {
  enum class Kind { kMemory, kReadMemo, kReadData, kWrite };
  Kind kind;
  std::string reason;
};

// Writes one field: id, type, 32-bit length and data, each its own write.
bool WriteField(const ByteSink& sink, const PropertyDef& property,
                std::span<const std::uint8_t> data, std::string* reason);

// Reads the memo, when there is one, and the MMF file now, so that a file
// written in place is touched only once both are known to be whole.
std::optional<WriteFailure> ReadAhead(RecordInputs& inputs);

// Writes the whole file to `sink`, reading the memo (when there is one) and
// `record.AlmDataLen` bytes of the MMF file as it goes, unless they were
// read ahead. Nothing when the file is complete.
std::optional<WriteFailure> WriteDatabase(const BellRecord& record,
                                          const ByteSink& sink,
                                          RecordInputs& inputs,
                                          const Progress& progress);

// The length of the file that WriteDatabase writes: the header, the field
// count, and the head and data of each field.
std::uint64_t DatabaseLength(const BellRecord& record,
                             const RecordInputs& inputs);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BELL_DB_H_

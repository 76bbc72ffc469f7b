// belldb, the CVD format's library, as code outside belldb/ sees it: the
// writer's record and its write, and the headers of the rest of its face.
//
// It is portable logic alone: it calls no system, holds no state beyond its
// constant tables, prints nothing and ends nothing, so that a program may
// call it again and again in one process and say what failed in its own
// words. What it needs of the system (the inputs' bytes, converters between
// encodings) it takes through the small interfaces that it declares, which
// the programs' platform library implements. Its face:
//   - write a database to a sink (WriteDatabase below, byte_sink.h), from
//     inputs that read themselves whole (record_input.h), in the layout of
//     format.h;
//   - read one, checking every byte (reader.h, of a ByteSource of
//     byte_source.h), into its listing for people (listing.h) or as JSON
//     (json_listing.h);
//   - describe a sound: the look at SMAF (smaf.h, smaf_format.h) and the
//     decoder of its ADPCM that the page plays (smaf_sound.h, and a piece
//     at a time: smaf_wave.h finds the wave, adpcm.h decodes it);
//   - make one: a ring's samples prepared (ringtone.h), encoded
//     (adpcm_encoder.h) and written as an MMF file (smaf_writer.h);
//   - form a CVD file's name (cvd_name.h);
//   - encode and decode names and texts (decoding.h through the converters
//     of text_conversion.h, the page's encodings.h; text.h, shell_word.h
//     and bytes.h for what is shown).
#ifndef TUNEPAK_BELLDB_BELLDB_H_
#define TUNEPAK_BELLDB_BELLDB_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "belldb/adpcm.h"
#include "belldb/adpcm_encoder.h"
#include "belldb/byte_sink.h"
#include "belldb/byte_source.h"
#include "belldb/bytes.h"
#include "belldb/cvd_name.h"
#include "belldb/decoding.h"
#include "belldb/encodings.h"
#include "belldb/format.h"
#include "belldb/json_listing.h"
#include "belldb/listing.h"
#include "belldb/reader.h"
#include "belldb/record_input.h"
#include "belldb/ringtone.h"
#include "belldb/shell_word.h"
#include "belldb/smaf.h"
#include "belldb/smaf_format.h"
#include "belldb/smaf_sound.h"
#include "belldb/smaf_wave.h"
#include "belldb/smaf_writer.h"
#include "belldb/text.h"
#include "belldb/text_conversion.h"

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

// The inputs whose bytes become the record's last two fields, each read
// whole: while its field is written, or before anything is, with ReadAhead.
// They are the caller's, and must outlive the write.
struct RecordInputs {
  RecordInput* mmf;             // measured as the record's AlmDataLen
  RecordInput* memo = nullptr;  // none for a record without a memo
  bool read_ahead = false;      // both read by ReadAhead
};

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

// What stopped a write: no memory for an input's bytes, an input that did
// not hold its measured bytes, or the sink that did not take a piece; and
// why, in the inputs' or the sink's words.
struct WriteFailure {
  enum class Kind { kMemory, kReadMemo, kReadData, kWrite };
  Kind kind;
  std::string reason;
};

// Reads the memo, when there is one, and the MMF file now, so that a file
// written in place is touched only once both are known to be whole.
std::optional<WriteFailure> ReadAhead(RecordInputs& inputs);

// Writes the whole file to `sink`, reading the memo (when there is one) and
// the MMF file, of `record.AlmDataLen` bytes, as it goes, unless they were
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

#endif  // TUNEPAK_BELLDB_BELLDB_H_

// A look at sound data as SMAF, the chunked format that most MMF files are
// in: whether the data are SMAF, which chunks and sounds they hold, and what
// is wrong with their structure.
#ifndef TUNEPAK_BELLDB_SMAF_H_
#define TUNEPAK_BELLDB_SMAF_H_

#include <cstdint>
#include <optional>
#include <string>

#include "belldb/byte_source.h"

namespace belldb {

// One phrase for the listing. It begins "not SMAF" when the data are not
// SMAF at all ("not SMAF: it begins \"RIFF\""), and "SMAF" when they are:
// "SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, 4-bit ADPCM, 1.024 s)".
// Any fault of their structure follows a ", but ": the first in full, the
// rest counted ("..., but it is cut short: ATR 0 has 4133 of its 4134
// bytes, and 1 more fault"). The chunks' layout is looked at, one level
// into the tracks, and the heads of the tracks; the sequences, the waves'
// bytes and the CRC are not judged. The phrase stays short however many
// chunks the data hold, and only the heads are read. Empty when the data
// cannot be read.
//
// `sound`, when given, gets the rate and length of the first audio track,
// where the look tells them.
struct SoundForm {
  std::optional<std::uint32_t> rate;          // in samples a second
  std::optional<std::uint64_t> milliseconds;  // as the phrase rounds it
};
std::string DescribeSmaf(const ByteSource& data, SoundForm* sound = nullptr);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_H_

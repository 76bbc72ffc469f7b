// A look at sound data as SMAF, the chunked format that most MMF files are
// in: whether the data are SMAF, which chunks and sounds they hold, and what
// is wrong with their structure.
#ifndef TUNEPAK_BELLDB_SMAF_H_
#define TUNEPAK_BELLDB_SMAF_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
// `sound`, when given, gets the same facts for a program: whether the data
// are SMAF, the form of the first audio track where the look tells it, the
// count of score and audio tracks, and the faults, each of a class that
// stays as the words may not, the first few in the phrase's words.
struct SmafFault {
  std::string_view code;  // "cut_short", "no_wave", ...
  std::uint64_t offset;   // in the data, of the chunk or byte it names
  std::string words;      // as the phrase puts it after "but"
};
struct SoundForm {
  bool smaf = false;
  std::optional<std::uint32_t> rate;          // in samples a second
  std::optional<std::uint32_t> channels;      // 1 mono, 2 stereo
  std::optional<std::string_view> coding;     // "ADPCM", "PCM", ...
  std::optional<std::uint32_t> bits;          // of a sample, PCM or ADPCM
  std::optional<std::uint64_t> milliseconds;  // as the phrase rounds it
  std::size_t tracks = 0;                     // score and audio
  std::vector<SmafFault> faults;              // the first 16 of them
  std::uint64_t fault_count = 0;              // all of them
};
std::string DescribeSmaf(const ByteSource& data, SoundForm* sound = nullptr);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_H_

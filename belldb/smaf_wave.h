// Where the sound of SMAF data lies: the first audio track's first wave,
// when it is mono 4-bit ADPCM, found by its chunks' heads alone so that a
// sound of any size can then be read and decoded a piece at a time.
#ifndef TUNEPAK_BELLDB_SMAF_WAVE_H_
#define TUNEPAK_BELLDB_SMAF_WAVE_H_

#include <cstdint>
#include <optional>

#include "belldb/byte_source.h"

namespace belldb {

struct SmafWave {
  std::uint32_t rate;    // samples a second
  std::uint64_t offset;  // of the wave's first byte in the data
  std::uint64_t length;  // in bytes, two samples each; never 0
};

// Nothing when the data are not SMAF, cannot be read, or their first audio
// track holds no wave, an empty one or one of another form. Sizes that run
// beyond the data are taken as far as the data go, as a player takes them.
std::optional<SmafWave> FindSmafWave(const ByteSource& data);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_WAVE_H_

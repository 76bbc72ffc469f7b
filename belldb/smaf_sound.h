// The sound of SMAF data for listening: the first audio track's first wave,
// when it is mono 4-bit ADPCM, decoded to 16-bit samples.
#ifndef TUNEPAK_BELLDB_SMAF_SOUND_H_
#define TUNEPAK_BELLDB_SMAF_SOUND_H_

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace belldb {

struct DecodedSound {
  std::uint32_t rate;                 // samples a second
  std::vector<std::int16_t> samples;  // two for each byte of the wave
};

// Nothing when the data are not SMAF, or their first audio track holds no
// wave, an empty one or one of another form. Sizes that run beyond the data
// are taken as far as the data go, as a player takes them.
std::optional<DecodedSound> DecodeSmafSound(std::span<const std::uint8_t> data);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_SOUND_H_

// The sound of SMAF data decoded whole, from the wave that smaf_wave.h finds
// and the decoder of adpcm.h.
#include "belldb/smaf_sound.h"

#include <cstddef>

#include "belldb/adpcm.h"
#include "belldb/smaf_wave.h"

namespace belldb {

std::optional<DecodedSound> DecodeSmafSound(
    std::span<const std::uint8_t> data) {
  const std::optional<SmafWave> wave = FindSmafWave(MemorySource(data));
  if (!wave) return std::nullopt;
  const auto codes = data.subspan(static_cast<std::size_t>(wave->offset),
                                  static_cast<std::size_t>(wave->length));
  DecodedSound sound{wave->rate, std::vector<std::int16_t>(codes.size() * 2)};
  AdpcmState state;
  DecodeAdpcm(codes, state, sound.samples);
  return sound;
}

}  // namespace belldb

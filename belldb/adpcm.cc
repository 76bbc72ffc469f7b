// SMAF's ADPCM decoded a piece at a time (the codes' steps are in adpcm.h).
#include "belldb/adpcm.h"

#include <cstddef>

namespace belldb {

void DecodeAdpcm(std::span<const std::uint8_t> codes, AdpcmState& state,
                 std::span<std::int16_t> samples) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    samples[2 * i] = NextAdpcmSample(state, codes[i] & 0x0f);
    samples[2 * i + 1] = NextAdpcmSample(state, codes[i] >> 4);
  }
}

}  // namespace belldb

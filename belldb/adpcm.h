// SMAF's 4-bit ADPCM, as Yamaha's chips play it, decoded a piece at a time:
// the state that one piece hands the next, and the step of one code, which
// the encoder follows too so that it chooses from what a player hears.
#ifndef TUNEPAK_BELLDB_ADPCM_H_
#define TUNEPAK_BELLDB_ADPCM_H_

#include <algorithm>
#include <cstdint>
#include <span>

namespace belldb {

// Each code is a sign bit and three bits of size. It moves the sample by
// (2 * size + 1) / 8 of the step, and the step then grows or shrinks by the
// factor that its size gives (in 256ths), within fixed bounds.
inline constexpr int kAdpcmStepFactors[8] = {230, 230, 230, 230,
                                             307, 409, 512, 614};
inline constexpr int kAdpcmMinStep = 127;
inline constexpr int kAdpcmMaxStep = 24576;

// Where the decoding stands; a wave begins from the default.
struct AdpcmState {
  int sample = 0;
  int step = kAdpcmMinStep;
};

// The step after a code of `size` (its low three bits).
inline int NextAdpcmStep(int step, unsigned size) {
  return std::clamp(step * kAdpcmStepFactors[size & 7] >> 8, kAdpcmMinStep,
                    kAdpcmMaxStep);
}

// The sample after a code from `state`, apart from the step, which the
// encoder needs only for the codes that it keeps.
inline int NextAdpcmValue(const AdpcmState& state, unsigned code) {
  const int move = state.step * static_cast<int>(2 * (code & 7) + 1) / 8;
  return std::clamp(code & 8 ? state.sample - move : state.sample + move,
                    -32768, 32767);
}

inline std::int16_t NextAdpcmSample(AdpcmState& state, unsigned code) {
  state.sample = NextAdpcmValue(state, code);
  state.step = NextAdpcmStep(state.step, code);
  return static_cast<std::int16_t>(state.sample);
}

// Decodes `codes`, two to a byte and the low one first, into `samples`,
// which holds twice as many, from `state`, which it leaves for the next
// piece.
void DecodeAdpcm(std::span<const std::uint8_t> codes, AdpcmState& state,
                 std::span<std::int16_t> samples);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_ADPCM_H_

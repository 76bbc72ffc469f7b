// SMAF's 4-bit ADPCM encoded: each code chosen by a search over the
// decoder's own states, so that what a player decodes is as close to the
// samples as the codes can bring it.
#ifndef TUNEPAK_BELLDB_ADPCM_ENCODER_H_
#define TUNEPAK_BELLDB_ADPCM_ENCODER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace belldb {

// The paths that the search keeps by default: the best by their summed
// squared error, no two in the same state. One path is the greedy choice,
// each code the nearest; more find codes that pay later.
inline constexpr std::size_t kAdpcmPaths = 16;

// The codes for `samples`, decoded from the default state (adpcm.h), two to
// a byte and the low one first; an odd count is given one more code, that
// the last byte is whole. `paths` is at least 1.
std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      std::size_t paths = kAdpcmPaths);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_ADPCM_ENCODER_H_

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

// How wide the search is. At each sample it keeps the paths of least summed
// squared error, and beside them the best few of each size of step (a
// quarter of an octave each), whose errors are higher now but which follow
// a sound that grows or falls faster than the others can. One best path and
// none beside it is the greedy choice, each code the nearest. The time
// grows with the paths kept; these widths stay as near as ffmpeg's widest
// search on every voice tried, where 768 and 3, at nearly twice the cost,
// came less far ahead on the hardest one, and 384 and 3, or 512 and 3,
// fell behind on some. Widths are taken up to 2^16 best paths and 2^10 of
// each size of step.
struct AdpcmSearch {
  std::size_t best_paths = 384;
  std::size_t paths_per_step = 6;
};

// The codes for `samples`, decoded from the default state (adpcm.h), two to
// a byte and the low one first; an odd count is given one more code, that
// the last byte is whole.
std::vector<std::uint8_t> EncodeAdpcm(std::span<const std::int16_t> samples,
                                      const AdpcmSearch& search = {});

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_ADPCM_ENCODER_H_

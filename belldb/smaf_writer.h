// A sound written as an MMF file: SMAF with one audio track that plays one
// wave, mono 4-bit ADPCM, as phones take a ring.
#ifndef TUNEPAK_BELLDB_SMAF_WRITER_H_
#define TUNEPAK_BELLDB_SMAF_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "belldb/adpcm_encoder.h"

namespace belldb {

// The whole file for `samples` at `rate`, one of SMAF's rates (4000, 8000,
// 11025, 22050 or 44100); empty for another rate, or for more samples than
// SMAF's 32-bit sizes hold. An odd count of samples
// is given one more, as the codes go two to a byte. `search` is the
// encoder's (adpcm_encoder.h).
std::vector<std::uint8_t> MakeSmafFile(std::span<const std::int16_t> samples,
                                       std::uint32_t rate,
                                       const AdpcmSearch& search = {});

// The size of the file that MakeSmafFile makes of `sample_count` samples at
// `rate`, or 0 where it makes none.
std::uint64_t SmafFileSize(std::uint64_t sample_count, std::uint32_t rate);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_WRITER_H_

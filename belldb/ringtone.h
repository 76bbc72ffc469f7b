// A ring's samples made ready for encoding: faded in and out, and as loud as
// 16 bits hold with a little room.
#ifndef TUNEPAK_BELLDB_RINGTONE_H_
#define TUNEPAK_BELLDB_RINGTONE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace belldb {

// The peak that a ring is brought to, just under full scale: ADPCM's
// reconstruction overshoots a little, and the decoder clamps.
inline constexpr double kRingtonePeak = 32767 * 0.98;

// `mono`, samples at `rate` of full scale ±1, with linear fades over the
// first `fade_in_seconds` and the last `fade_out_seconds` (each at most the
// whole; a negative or not finite one is none), then scaled so that its
// peak is kRingtonePeak, and rounded to 16 bits. Silence stays silence, and
// samples that are not finite count as silence.
std::vector<std::int16_t> PrepareRingtone(std::span<const float> mono,
                                          std::uint32_t rate,
                                          double fade_in_seconds,
                                          double fade_out_seconds);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_RINGTONE_H_

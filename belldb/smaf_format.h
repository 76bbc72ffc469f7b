// SMAF's layout, as far as the look at sound data and the decoding of their
// audio go: the file chunk, the chunks' heads, and an audio track's head.
#ifndef TUNEPAK_BELLDB_SMAF_FORMAT_H_
#define TUNEPAK_BELLDB_SMAF_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace belldb {

// A file chunk, "MMMD" and the 32-bit big-endian size of what follows, holds
// a run of chunks, each a four-byte id, a 32-bit big-endian size and its
// data, and may end in a two-byte CRC.
inline constexpr std::string_view kSmafFileChunkId = "MMMD";
inline constexpr std::size_t kSmafChunkHeadSize = 8;
inline constexpr std::size_t kSmafCrcSize = 2;
// A writer that cannot go back to fill its sizes in leaves them so.
inline constexpr std::uint32_t kSmafUnwrittenSizes[] = {0, 0xffffffff};

// An audio track, "ATR" and its number, begins with a head: format type,
// sequence type, the wave's type (bit 7 stereo, bits 4-6 its coding, bits
// 0-3 its rate), its sample width code, and the time bases of durations
// and gate times. Its waves follow as chunks "Awa" and a wave number.
inline constexpr std::string_view kSmafAudioTrackId = "ATR";
inline constexpr std::size_t kSmafAudioHeadSize = 6;
inline constexpr std::uint32_t kSmafSampleRates[] = {4000, 8000, 11025, 22050,
                                                     44100};
inline constexpr std::string_view kSmafWaveCodings[] = {"PCM", "ADPCM",
                                                        "TwinVQ", "MP3"};
inline constexpr std::size_t kSmafAdpcm = 1;  // always of 4 bits
inline constexpr std::string_view kSmafWaveId = "Awa";

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_FORMAT_H_

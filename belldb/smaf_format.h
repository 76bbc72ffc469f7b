// SMAF's layout, as far as the look at sound data, the decoding of their
// audio and the writing of a sound go: the file chunk, the chunks' heads,
// an audio track's head and the sequence that plays one wave.
#ifndef TUNEPAK_BELLDB_SMAF_FORMAT_H_
#define TUNEPAK_BELLDB_SMAF_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace belldb {

// A file chunk, "MMMD" and the 32-bit big-endian size of what follows, holds
// a run of chunks, each a four-byte id, a 32-bit big-endian size and its
// data, and may end in a two-byte CRC: CRC-16 of CCITT's polynomial, begun
// at all ones and given inverted, of the file from "MMMD" up to the CRC.
inline constexpr std::string_view kSmafFileChunkId = "MMMD";
inline constexpr std::size_t kSmafChunkHeadSize = 8;
inline constexpr std::size_t kSmafCrcSize = 2;
inline constexpr std::uint16_t kSmafCrcPolynomial = 0x1021;

// The contents info chunk comes first: class, type, code type, status and
// the counts of what follows. A sound alone is of type 1, coded in
// Shift_JIS (1), with nothing protected and no other contents.
inline constexpr std::string_view kSmafContentsInfoId = "CNTI";
inline constexpr std::uint8_t kSmafSoundContentsInfo[] = {0x00, 0x01, 0x01,
                                                          0x00, 0x00};
// A writer that cannot go back to fill its sizes in leaves them so.
inline constexpr std::uint32_t kSmafUnwrittenSizes[] = {0, 0xffffffff};

// An audio track, "ATR" and its number, begins with a head: format type,
// sequence type, the wave's type (bit 7 stereo, bits 4-6 its coding, bits
// 0-3 its rate), its sample width code, and the time bases of durations
// and gate times. Its waves follow as chunks "Awa" and a wave number.
inline constexpr std::string_view kSmafAudioTrackId = "ATR";
inline constexpr std::size_t kSmafAudioHeadSize = 6;
inline constexpr std::size_t kSmafWaveTypeAt = 2;
inline constexpr unsigned kSmafCodingShift = 4;
inline constexpr std::uint32_t kSmafSampleRates[] = {4000, 8000, 11025, 22050,
                                                     44100};
inline constexpr std::string_view kSmafWaveCodings[] = {"PCM", "ADPCM",
                                                        "TwinVQ", "MP3"};
inline constexpr std::size_t kSmafAdpcm = 1;  // always of 4 bits
inline constexpr std::string_view kSmafWaveId = "Awa";

// The time bases of a track's durations and gate times, by their codes.
struct SmafTimeBase {
  std::uint8_t code;
  std::uint32_t milliseconds;
};
inline constexpr SmafTimeBase kSmafTimeBases[] = {
    {0x00, 1},  {0x01, 2},  {0x02, 4},  {0x03, 5},
    {0x10, 10}, {0x11, 20}, {0x12, 40}, {0x13, 50},
};

// An audio track's sequence "Atsq" that plays one wave: at time 0 wave 1
// on channel 0 for the gate time, then after as long again a no-op and the
// end of the sequence, its chunk of a fixed size. Times take one byte
// below 128 and else two (0x80 | (t >> 7) - 1, t & 0x7f).
inline constexpr std::string_view kSmafSequenceId = "Atsq";
inline constexpr std::size_t kSmafSequenceSize = 16;
inline constexpr std::uint8_t kSmafPlayWave[] = {0x00, 0x01};
inline constexpr std::uint8_t kSmafNoOperation[] = {0xff, 0x00};
inline constexpr std::uint32_t kSmafLongestTime = (0x7f + 1) * 128 + 0x7f;

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SMAF_FORMAT_H_

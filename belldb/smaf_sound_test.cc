// Unit tests of decoding SMAF's ADPCM for listening: which data give a
// sound, and samples that stay within 16 bits. That the samples are those
// that ffmpeg decodes is shown by the browser page's test, at every rate.
#include "belldb/smaf_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "belldb/bytes.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

const std::string kCnti = Chunk("CNTI", FromHex("00 01 01 00 00"));

// SMAF data with one audio track of wave type `wave_type` (0x11: mono
// ADPCM at 8000 Hz) and `wave` as its first wave.
std::string Sound(std::uint8_t wave_type, const std::string& wave) {
  return Smaf(kCnti +
              Chunk(Id("ATR\0"),
                    std::string{0, 0, static_cast<char>(wave_type), 0, 2, 2} +
                        Chunk("Atsq", std::string(4, '\0')) +
                        Chunk(Id("Awa\1"), wave)));
}

std::optional<DecodedSound> Decoded(const std::string& data) {
  return DecodeSmafSound(BytesOf(data));
}

TEST(DecodeSmafSoundTest, TakesMonoAdpcmAtEachRate) {
  const std::uint32_t rates[] = {4000, 8000, 11025, 22050, 44100};
  for (std::uint8_t code = 0; code < 5; ++code) {
    const auto sound = Decoded(Sound(0x10 | code, std::string(3, '\x11')));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->rate, rates[code]);
    EXPECT_EQ(sound->samples.size(), 6u);
  }
}

TEST(DecodeSmafSoundTest, GivesNothingForOtherData) {
  const std::string wave(8, '\x11');
  for (const std::string& data : {
           std::string("RIFF\0\0\0\0WAVE", 12), std::string("MMMD"),
           Smaf(kCnti),        // no audio track
           Sound(0x91, wave),  // stereo
           Sound(0x01, wave),  // PCM
           Sound(0x15, wave),  // no such rate
           Sound(0x11, ""),    // an empty wave
           Smaf(kCnti + Chunk(Id("ATR\0"), std::string(3, '\0'))),  // head cut
       }) {
    EXPECT_FALSE(Decoded(data));
  }
}

TEST(DecodeSmafSoundTest, TakesAWaveAsFarAsTheDataGo) {
  const std::string whole = Sound(0x11, std::string(100, '\x11'));
  const auto sound = Decoded(whole.substr(0, whole.size() - 40));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples.size(), 120u);
  const std::vector<std::int16_t> front = Decoded(whole)->samples;
  EXPECT_TRUE(
      std::equal(sound->samples.begin(), sound->samples.end(), front.begin()));
}

TEST(DecodeSmafSoundTest, LoudestNibblesStayWithinSixteenBits) {
  // Each 7 raises the sample by most, each F lowers it so.
  const auto sound =
      Decoded(Sound(0x11, std::string(200, '\x77') + std::string(400, '\xff')));
  ASSERT_TRUE(sound);
  const auto& samples = sound->samples;
  EXPECT_EQ(samples[399], 32767);
  EXPECT_EQ(samples.back(), -32768);
  EXPECT_TRUE(std::is_sorted(samples.begin(), samples.begin() + 400));
}

}  // namespace
}  // namespace belldb

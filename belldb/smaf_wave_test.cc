// Unit tests of finding the wave by its heads and decoding it a piece at a
// time: where the wave lies, what is read, and pieces that give the samples
// of the whole.
#include "belldb/smaf_wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "belldb/adpcm.h"
#include "belldb/bytes.h"
#include "belldb/smaf_sound.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

const std::string kCnti = Chunk("CNTI", FromHex("00 01 01 00 00"));

// SMAF data whose first audio track, after `before` in its file chunk,
// holds `wave` (mono ADPCM at 11025 Hz).
std::string Sound(const std::string& before, const std::string& wave) {
  return Smaf(kCnti + before +
              Chunk(Id("ATR\0"), FromHex("00 00 12 00 02 02") +
                                     Chunk("Atsq", std::string(4, '\0')) +
                                     Chunk(Id("Awa\1"), wave)));
}

TEST(FindSmafWaveTest, FindsTheWaveAfterOtherChunksReadingOnlyHeads) {
  const std::string wave(300, '\x5a');
  const std::string other = Chunk("OPDA", std::string(5000, 'x'));
  const std::string data = Sound(other, wave);
  ByteSource source = InMemory(data);
  std::uint64_t read = 0;
  const auto reader = source.read;
  source.read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
    read += into.size();
    return reader(offset, into);
  };
  const std::optional<SmafWave> found = FindSmafWave(source);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->rate, 11025u);
  EXPECT_EQ(found->offset, data.find(wave));
  EXPECT_EQ(found->length, wave.size());
  EXPECT_LE(read, 64u);  // the heads alone
  // Cut short, the wave runs as far as the data; a failed read is nothing.
  EXPECT_EQ(FindSmafWave(InMemory(data.substr(0, data.size() - 100)))->length,
            200u);
  source.read = [](std::uint64_t, std::span<std::uint8_t>) { return false; };
  EXPECT_FALSE(FindSmafWave(source));
}

TEST(DecodeAdpcmTest, PiecesGiveTheSamplesOfTheWhole) {
  std::string wave;
  for (int i = 0; i < 999; ++i) wave += static_cast<char>(i * 37 % 256);
  const std::string data = Sound("", wave);
  const std::vector<std::int16_t> whole =
      DecodeSmafSound(BytesOf(data))->samples;
  ASSERT_EQ(whole.size(), 1998u);
  for (const std::size_t piece : {1, 2, 7, 500, 999}) {
    SCOPED_TRACE(piece);
    AdpcmState state;
    std::vector<std::int16_t> samples;
    for (std::size_t at = 0; at < wave.size(); at += piece) {
      const auto codes =
          BytesOf(wave).subspan(at, std::min(piece, wave.size() - at));
      std::vector<std::int16_t> decoded(codes.size() * 2);
      DecodeAdpcm(codes, state, decoded);
      samples.insert(samples.end(), decoded.begin(), decoded.end());
    }
    EXPECT_EQ(samples, whole);
  }
}

}  // namespace
}  // namespace belldb

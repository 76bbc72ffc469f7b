// Unit tests of the MMF files written of samples and of their encoding: the
// bytes of the heads and the sequence, the sizes, the time that the
// sequence gives at each length, and the search never worse than the
// greedy choice. ffmpeg reads the files in the end-to-end group Encoding.
#include "belldb/smaf_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "belldb/adpcm.h"
#include "belldb/adpcm_encoder.h"
#include "belldb/smaf.h"
#include "belldb/smaf_sound.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::int16_t> Sine(std::size_t count, double period,
                               double amplitude) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::int16_t>(
        std::lround(amplitude * std::sin(2 * std::numbers::pi * i / period)));
  }
  return samples;
}

std::vector<std::int16_t> Noise(std::size_t count, std::uint32_t seed) {
  std::vector<std::int16_t> samples(count);
  for (std::int16_t& sample : samples) {
    seed = seed * 1103515245 + 12345;
    sample = static_cast<std::int16_t>((seed >> 16) % 20001) - 10000;
  }
  return samples;
}

// The summed squared error of what the decoder makes of `codes`.
double Error(const std::vector<std::int16_t>& samples,
             const std::vector<std::uint8_t>& codes) {
  std::vector<std::int16_t> decoded(codes.size() * 2);
  AdpcmState state;
  DecodeAdpcm(codes, state, decoded);
  double error = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    error += std::pow(decoded[i] - samples[i], 2);
  }
  return error;
}

TEST(MakeSmafFileTest, WritesTheHeadsTheSequenceAndTheCrc) {
  const std::vector<std::int16_t> samples = {0, 500, -500};
  const std::string file = Text(MakeSmafFile(samples, 8000));
  const std::string codes = Text(EncodeAdpcm(samples));
  ASSERT_EQ(codes.size(), 2u);
  // 3 samples at 8000 Hz last 0.375 ms: one time of 4 ms.
  const std::string body =
      Chunk("CNTI", FromHex("00 01 01 00 00")) +
      Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") +
                             Chunk("Atsq", FromHex("00 01 01 01 ff 00") +
                                               std::string(10, '\0')) +
                             Chunk(Id("Awa\1"), codes));
  ASSERT_EQ(file.size(), 8 + body.size() + 2);
  EXPECT_EQ(
      file.substr(0, file.size() - 2),
      "MMMD" + BigEndian32(static_cast<std::uint32_t>(body.size() + 2)) + body);
  EXPECT_EQ(DescribeSmaf(InMemory(file)),
            "SMAF with CNTI, ATR 0 (8000 Hz, mono, 4-bit ADPCM, 0.001 s) and "
            "a CRC");
}

TEST(MakeSmafFileTest, GivesTheSequenceATimeThatHoldsTheWholeWave) {
  struct Row {
    std::size_t samples;
    std::uint32_t rate;
    std::string head_and_times;  // time bases, then gate time and duration
  };
  const Row rows[] = {
      {8000, 8000, "02 02 00 01 80 7a 80 7a"},     // 1 s, 250 of 4 ms
      {8001, 8000, "02 02 00 01 80 7b 80 7b"},     // a little more: 251
      {44100, 44100, "02 02 00 01 80 7a 80 7a"},   // 1 s at 44100 Hz
      {264176, 4000, "02 02 00 01 ff 7f ff 7f"},   // 16511 of 4 ms
      {264177, 4000, "03 03 00 01 e6 19 e6 19"},   // then 13209 of 5 ms
      {3302400, 4000, "13 13 00 01 ff 7f ff 7f"},  // beyond all: cut
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.samples);
    const std::vector<std::uint8_t> file =
        MakeSmafFile(std::vector<std::int16_t>(row.samples), row.rate, {1, 0});
    const std::string text = Text(file);
    EXPECT_EQ(text.substr(33, 2) + text.substr(43, 6),
              FromHex(row.head_and_times));
  }
}

TEST(MakeSmafFileTest, SizeIsKnownBeforeAndRefusesOtherRates) {
  for (const std::uint32_t rate : {4000, 8000, 11025, 22050, 44100}) {
    for (const std::size_t count : {0, 1, 2, 3, 4095, 4096, 4097, 8193}) {
      const std::vector<std::uint8_t> file =
          MakeSmafFile(Noise(count, 1), rate, {1, 0});
      EXPECT_EQ(file.size(), SmafFileSize(count, rate));
      EXPECT_EQ(file.size(), 69 + (count + 1) / 2);
    }
  }
  // The file chunk's size is of 32 bits.
  const std::uint64_t most = (std::uint64_t{0xffffffff} + 8 - 69) * 2;
  EXPECT_EQ(SmafFileSize(most, 8000), std::uint64_t{0xffffffff} + 8);
  EXPECT_EQ(SmafFileSize(most + 1, 8000), 0u);
  EXPECT_EQ(SmafFileSize(~std::uint64_t{0}, 8000), 0u);
  for (const std::uint32_t rate : {0, 16000, 48000}) {
    EXPECT_TRUE(MakeSmafFile(Noise(10, 1), rate).empty());
    EXPECT_EQ(SmafFileSize(10, rate), 0u);
  }
}

TEST(MakeSmafFileTest, DecodesToTheSamplesAtTheirRate) {
  const std::vector<std::int16_t> samples = Sine(5001, 40, 12000);
  const auto sound = DecodeSmafSound(MakeSmafFile(samples, 22050));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->rate, 22050u);
  ASSERT_EQ(sound->samples.size(), 5002u);
  double error = 0, power = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    error += std::pow(sound->samples[i] - samples[i], 2);
    power += std::pow(samples[i], 2);
  }
  EXPECT_GT(10 * std::log10(power / error), 25);
}

TEST(EncodeAdpcmTest, SearchIsNeverWorseThanTheGreedyChoice) {
  std::vector<std::int16_t> square(6000);
  for (std::size_t i = 0; i < square.size(); ++i) {
    square[i] = i / 20 % 2 ? 32767 : -32768;
  }
  std::vector<std::int16_t> burst = Noise(9000, 3);
  std::fill(burst.begin(), burst.begin() + 4000, 0);  // silence, then noise
  const std::vector<std::vector<std::int16_t>> signals = {
      Sine(9000, 37.3, 20000), Noise(9000, 2), square, burst,
      std::vector<std::int16_t>(100)};
  for (std::size_t i = 0; i < signals.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& samples = signals[i];
    const double greedy = Error(samples, EncodeAdpcm(samples, {1, 0}));
    EXPECT_LE(Error(samples, EncodeAdpcm(samples, {16, 0})), greedy);
    EXPECT_LE(Error(samples, EncodeAdpcm(samples)), greedy);
  }
  // Silence stays as near as the smallest step lets it: every code moves.
  const std::vector<std::int16_t> silence(100);
  EXPECT_LE(Error(silence, EncodeAdpcm(silence)), 100 * 16.0 * 16.0);
}

// A digest of the codes (FNV-1a, 64 bits).
std::uint64_t Digest(const std::vector<std::uint8_t>& codes) {
  std::uint64_t digest = 14695981039346656037u;
  for (const std::uint8_t code : codes) {
    digest = (digest ^ code) * 1099511628211u;
  }
  return digest;
}

// The page, the Windows program and this one make the same file of the same
// samples: the search has no floating point, and equal errors are chosen
// by their order of meeting, not by the library's choice of the best. The
// samples are made of integers alone, and cross two frames of the search:
// a swelling triangle, full-scale steps that the decoder clamps, noise
// that falls silent and starts again.
TEST(EncodeAdpcmTest, CodesAreTheSameOnEverySystem) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 3000; ++i) {
    const int phase = i % 40 < 20 ? i % 40 : 40 - i % 40;
    samples.push_back(static_cast<std::int16_t>((phase - 10) * i / 2));
  }
  for (int i = 0; i < 1500; ++i) {
    samples.push_back(i / 25 % 2 ? 32767 : -32768);
  }
  const std::vector<std::int16_t> noise = Noise(3000, 11);
  samples.insert(samples.end(), noise.begin(), noise.end());
  samples.insert(samples.end(), 500, 0);
  samples.insert(samples.end(), noise.begin(), noise.begin() + 1001);
  ASSERT_EQ(samples.size(), 9001u);
  const std::vector<std::uint8_t> codes = EncodeAdpcm(samples);
  ASSERT_EQ(codes.size(), 4501u);
  EXPECT_EQ(Digest(codes), 11153099918154029846u);
}

TEST(EncodeAdpcmTest, GreedyChoiceIsTheNearestCode) {
  const std::vector<std::int16_t> samples = Sine(333, 17, 9000);
  const std::vector<std::uint8_t> codes = EncodeAdpcm(samples, {1, 0});
  ASSERT_EQ(codes.size(), 167u);
  AdpcmState state;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    int nearest = 1 << 20;
    for (unsigned code = 0; code < 16; ++code) {
      AdpcmState trial = state;
      nearest = std::min(nearest,
                         std::abs(NextAdpcmSample(trial, code) - samples[i]));
    }
    const unsigned code = codes[i / 2] >> (i % 2 * 4) & 0x0f;
    EXPECT_EQ(std::abs(NextAdpcmSample(state, code) - samples[i]), nearest);
  }
}

}  // namespace
}  // namespace belldb

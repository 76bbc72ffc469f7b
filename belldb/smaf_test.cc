// Unit tests of the look at sound data as SMAF: the chunks named, the form
// and length of the tracks' sounds, each kind of fault told after "but",
// and why data are not SMAF at all.
#include "belldb/smaf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "belldb/bytes.h"
#include "belldb/test_support.h"

namespace belldb {
namespace {

const std::string kCnti = Chunk("CNTI", FromHex("00 01 01 00 00"));
const std::string kOpda = Chunk("OPDA", "VN:Lavf,");
const std::string kSequence = Chunk("Atsq", std::string(16, '\0'));

// An audio track as a writer of 4-bit ADPCM puts it: its head (format and
// sequence types, the wave's type, its width, the two time bases), the
// sequence, and one wave of `wave_bytes`.
std::string AudioTrack(std::uint8_t wave_type, std::size_t wave_bytes,
                       std::uint8_t width = 0) {
  return Chunk(Id("ATR\0"), std::string{0, 0, static_cast<char>(wave_type),
                                        static_cast<char>(width), 2, 2} +
                                kSequence +
                                Chunk(Id("Awa\1"), std::string(wave_bytes, 8)));
}

// An audio track of 8000 Hz mono ADPCM that holds `chunks` after its head.
std::string AudioTrackOf(const std::string& chunks) {
  return Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") + chunks);
}

// 8000 Hz mono ADPCM: 2048 bytes are 4096 samples, 0.512 s.
const std::string kTone = Smaf(kCnti + kOpda + AudioTrack(0x11, 2048));
const std::string kToneLook =
    "SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, 4-bit ADPCM, 0.512 s)";

std::string Described(const std::string& data) {
  return DescribeSmaf(InMemory(data));
}

TEST(DescribeSmafTest, NamesTheChunksAndTheSoundOfWholeData) {
  const std::string score_head = FromHex("02 00 02 02") + std::string(16, 0);
  const struct {
    std::string data;
    std::string described;
  } kCases[] = {
      {kTone, kToneLook},
      {Smaf(kCnti + AudioTrack(0x11, 2048) + "\x12\x34"),
       "SMAF with CNTI, ATR 0 (8000 Hz, mono, 4-bit ADPCM, 0.512 s) and a "
       "CRC"},
      // Each rate; stereo halves the length; a wider sample too.
      {Smaf(kCnti + AudioTrack(0x10, 4000)),
       "SMAF with CNTI and ATR 0 (4000 Hz, mono, 4-bit ADPCM, 2.000 s)"},
      {Smaf(kCnti + AudioTrack(0x12, 11025)),
       "SMAF with CNTI and ATR 0 (11025 Hz, mono, 4-bit ADPCM, 2.000 s)"},
      {Smaf(kCnti + AudioTrack(0x93, 22050)),
       "SMAF with CNTI and ATR 0 (22050 Hz, stereo, 4-bit ADPCM, 1.000 s)"},
      {Smaf(kCnti + AudioTrack(0x04, 44100, 3)),
       "SMAF with CNTI and ATR 0 (44100 Hz, mono, 16-bit PCM, 0.500 s)"},
      // Two waves: the length of both.
      {Smaf(kCnti +
            AudioTrackOf(kSequence + Chunk(Id("Awa\1"), std::string(400, 8)) +
                         Chunk(Id("Awa\2"), std::string(600, 8)))),
       "SMAF with CNTI and ATR 0 (8000 Hz, mono, 4-bit ADPCM, 0.250 s in 2 "
       "waves)"},
      // A compressed wave's size tells no length.
      {Smaf(kCnti + AudioTrack(0x31, 100)),
       "SMAF with CNTI and ATR 0 (8000 Hz, mono, MP3)"},
      {Smaf(kCnti +
            Chunk(Id("MTR\1"), score_head + Chunk("Mtsq", "notes") +
                                   Chunk("Mtsp", Chunk(Id("Mwa\1"), "x")))),
       "SMAF with CNTI and MTR 1 (score in Mobile Standard)"},
      {Smaf(kCnti +
            Chunk(Id("MTR\0"), FromHex("00 00 02 02 00 00") +
                                   Chunk("MspI", "") + Chunk("Mtsq", "notes")) +
            Chunk(Id("GTR\2"), "") + Chunk("MSTR", "")),
       "SMAF with CNTI, MTR 0 (score in Handy Phone Standard), GTR 2 and "
       "MSTR"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Described(c.data), c.described);
}

TEST(DescribeSmafTest, TellsTheFirstFaultAfterButAndCountsTheRest) {
  const std::string whole = kCnti + kOpda + AudioTrack(0x11, 2048);
  const std::string track = AudioTrack(0x11, 2048);
  const auto resized = [](std::string data, std::size_t at, int change) {
    const std::uint32_t size = GetBigEndian32(AsBytes(data).subspan(at));
    return data.replace(at, 4, BigEndian32(size + change));
  };
  const std::size_t atr = 8 + kCnti.size() + kOpda.size();
  const std::size_t atsq = atr + 8 + 6;
  const struct {
    std::string data;
    std::string but;
    std::string_view code;
    std::size_t offset;
  } kCases[] = {
      // Cut anywhere: the cut chunk and how much of it is there.
      {kTone.substr(0, kTone.size() - 1),
       "it is cut short: ATR 0 has 2085 of its 2086 bytes", "cut_short", atr},
      {kTone.substr(0, atr + 5),
       "it is cut short: the head of chunk 3 has 5 of its 8 bytes", "cut_short",
       atr},
      {kTone.substr(0, atr + 10),
       "it is cut short: ATR 0 has 2 of its 2086 bytes", "cut_short", atr},
      // The file chunk's size, up or down: told alike.
      {resized(kTone, 4, 1), "it declares 2124 bytes and 2123 follow",
       "cut_short", 4},
      {resized(kTone, 4, -1), "it declares 2122 bytes and 2123 follow",
       "size_mismatch", 4},
      {kTone + "x", "it declares 2123 bytes and 2124 follow", "size_mismatch",
       4},
      // A track's size, up or down, and a chunk inside it.
      {resized(kTone, atr + 4, 1), "ATR 0 declares 2087 bytes and 2086 follow",
       "chunk_overruns", atr},
      {resized(kTone, atr + 4, -1),
       "Awa 1 declares 2048 bytes and 2047 remain in ATR 0, and 1 more fault",
       "chunk_overruns", atsq + 24},
      {resized(kTone, atsq + 4, 1),
       "ATR 0 holds \"wa\\x01\\x00\", which is no chunk of its kind, and 2 "
       "more faults",
       "unknown_chunk", atsq + 25},
      // What a player needs: CNTI first, a track, its sequence and wave.
      {Smaf(Chunk("XXXX", "") + whole), "its first chunk is \"XXXX\", not CNTI",
       "cnti_not_first", 8},
      {Smaf(kOpda + track), "its first chunk is OPDA, not CNTI",
       "cnti_not_first", 8},
      {Smaf(kCnti + kCnti + track), "CNTI comes again as chunk 2",
       "repeated_chunk", 21},
      {Smaf(kCnti + track + track), "ATR 0 comes again as chunk 3",
       "repeated_chunk", 21 + track.size()},
      {Smaf(Chunk("CNTI", "\x01") + track),
       "CNTI is too short for its head: it holds 1 of its 5 bytes",
       "short_head", 8},
      // In an order where a player stops.
      {Smaf(kCnti + Chunk("MSTR", "") + track),
       "MSTR comes before ATR 0, where a player may stop", "chunk_out_of_order",
       29},
      {Smaf(kCnti + track + kOpda),
       "ATR 0 comes before OPDA, where a player may stop", "chunk_out_of_order",
       21 + track.size()},
      {Smaf(kCnti + AudioTrackOf(Chunk("Atsu", "") + kSequence +
                                 Chunk(Id("Awa\1"), "data"))),
       "Atsu comes before the waves of ATR 0, where a player may stop",
       "chunk_out_of_order", 35},
      {Smaf(kCnti + Chunk(Id("XTR\0"), track.substr(8))),
       "\"XTR\\x00\" is no chunk of SMAF, and 1 more fault", "unknown_chunk",
       21},
      {Smaf(kCnti + kOpda), "it holds no score or audio track", "no_track", 0},
      {Smaf(kCnti + AudioTrack(0x11, 0)), "Awa 1 of ATR 0 is empty",
       "empty_chunk", 59},
      {Smaf(kCnti + Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") +
                                           Chunk(Id("Awa\1"), "data"))),
       "ATR 0 has no sequence (Atsq)", "no_sequence", 21},
      {Smaf(kCnti +
            Chunk(Id("ATR\0"), FromHex("00 00 11 00 02 02") + kSequence)),
       "ATR 0 has no wave data (Awa)", "no_wave", 21},
      {Smaf(kCnti + AudioTrackOf(Chunk("Atsq", "") + Chunk(Id("Awa\1"), "x"))),
       "Atsq of ATR 0 is empty", "empty_chunk", 35},
      {Smaf(kCnti + AudioTrackOf(kSequence + Chunk(Id("Awa\1"), "x") +
                                 Chunk(Id("Awa\1"), "x"))),
       "Awa 1 comes twice in ATR 0", "repeated_chunk", 68},
      // ADPCM takes 4 bits whatever the head says.
      {Smaf(kCnti + AudioTrack(0x11, 2048, 3)),
       "ATR 0's sample width code is 3, where its ADPCM takes 0 (4 bits)",
       "adpcm_width", 32},
      {Smaf(kCnti + Chunk(Id("ATR\0"), std::string("\0\0\x11", 3))),
       "ATR 0 is too short for its head: it holds 3 of its 6 bytes",
       "short_head", 21},
      {Smaf(kCnti + AudioTrack(0x17, 10)),
       "ATR 0's sample rate code is 7, which SMAF does not define",
       "undefined_rate", 31},
      {Smaf(kCnti + AudioTrack(0x51, 10)),
       "ATR 0's wave coding is 5, which SMAF does not define",
       "undefined_coding", 31},
      {Smaf(kCnti + track + "\x01"),
       "1 byte at the end of the file chunk is no chunk", "trailing_bytes",
       21 + track.size()},
      {Smaf(kCnti + Chunk(Id("MTR\0"), std::string("\x09", 1))),
       "MTR 0's format type is 9, which SMAF does not define",
       "undefined_format", 29},
      {Smaf(kCnti + Chunk(Id("MTR\0"), FromHex("00 00 02 02 00 00"))),
       "MTR 0 has no sequence (Mtsq)", "no_sequence", 21},
  };
  for (const auto& c : kCases) {
    SoundForm sound;
    const std::string described = DescribeSmaf(InMemory(c.data), &sound);
    EXPECT_TRUE(described.starts_with("SMAF with ")) << described;
    EXPECT_TRUE(described.ends_with(", but " + c.but)) << described;
    // The same first fault for a program: its class, where, and the words;
    // and all of them counted, each in words while they are few.
    EXPECT_TRUE(sound.smaf);
    ASSERT_FALSE(sound.faults.empty()) << c.but;
    EXPECT_EQ(sound.faults[0].code, c.code) << c.but;
    EXPECT_EQ(sound.faults[0].offset, c.offset) << c.but;
    EXPECT_EQ(sound.faults[0].words, c.but.substr(0, c.but.find(", and ")));
    const std::size_t more = c.but.find(", and ");
    EXPECT_EQ(sound.fault_count, more == std::string::npos
                                     ? 1
                                     : 1 + std::stoul(c.but.substr(more + 6)))
        << c.but;
    EXPECT_EQ(sound.faults.size(), sound.fault_count) << c.but;
  }
  // A file chunk that declares too little: its chunks are read on, as a
  // player reads them.
  EXPECT_EQ(Described(resized(kTone, 4, -2119)),
            kToneLook + ", but it declares 4 bytes and 2123 follow");
  // The sound's length is what the data hold of it.
  EXPECT_EQ(Described(kTone.substr(0, kTone.size() - 1024)),
            "SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, 4-bit ADPCM, "
            "0.256 s), but it is cut short: ATR 0 has 1062 of its 2086 bytes");
}

// A writer that cannot seek back, as ffmpeg into a pipe, leaves the sizes
// of the file chunk, the track and the wave at 0 or 0xffffffff.
TEST(DescribeSmafTest, ReadsDataWhoseSizesWereNeverWritten) {
  std::string piped = kTone;
  const std::size_t atr = 8 + kCnti.size() + kOpda.size();
  piped.replace(4, 4, BigEndian32(0));
  piped.replace(atr + 4, 4, BigEndian32(0));
  piped.replace(atr + 8 + 6 + kSequence.size() + 4, 4, BigEndian32(0xffffffff));
  EXPECT_EQ(Described(piped), kToneLook + ", but its sizes were never written");
  // Found last, told first, whatever came before it.
  SoundForm sound;
  std::string no_track = Smaf(kCnti + kOpda);
  no_track.replace(4, 4, BigEndian32(0));
  DescribeSmaf(InMemory(no_track), &sound);
  ASSERT_EQ(sound.faults.size(), 2u);
  EXPECT_EQ(sound.faults[0].code, "sizes_unwritten");
  EXPECT_EQ(sound.faults[0].offset, 4u);
  EXPECT_EQ(sound.faults[1].code, "no_track");
  EXPECT_EQ(Described(piped.substr(0, piped.size() - 1024)),
            "SMAF with CNTI, OPDA and ATR 0 (8000 Hz, mono, 4-bit ADPCM, "
            "0.256 s), but its sizes were never written");
}

TEST(DescribeSmafTest, SaysWhyDataAreNotSmaf) {
  const struct {
    std::string data;
    std::string described;
  } kCases[] = {
      {"", "not SMAF: too short (0 bytes)"},
      {std::string("MMMD\0\0\0", 7), "not SMAF: too short (7 bytes)"},
      {"RIFF" + BigEndian32(0), "not SMAF: it begins \"RIFF\""},
      {"\x1b[2J" + BigEndian32(0), "not SMAF: it begins \"\\x1b[2J\""},
      {Smaf(FromHex("00 01 01 00 00 00 00 00")),
       "not SMAF: its first chunk's id, \"\\x00\\x01\\x01\\x00\", is none of "
       "SMAF's"},
  };
  for (const auto& c : kCases) {
    SoundForm sound;
    sound.smaf = true;
    sound.rate = 1;
    sound.fault_count = 1;
    EXPECT_EQ(DescribeSmaf(InMemory(c.data), &sound), c.described);
    // Nothing of SMAF is told of them.
    EXPECT_FALSE(sound.smaf);
    EXPECT_EQ(sound.rate, std::nullopt);
    EXPECT_EQ(sound.fault_count, 0u);
  }
}

// The form of the first audio track, and the tracks counted, for a program.
TEST(DescribeSmafTest, GivesTheSoundsFormAsFacts) {
  SoundForm sound;
  DescribeSmaf(InMemory(Smaf(kCnti + AudioTrack(0x93, 22050) +
                             AudioTrack(0x04, 44100, 3))),
               &sound);
  EXPECT_TRUE(sound.smaf);
  EXPECT_EQ(sound.rate, 22050u);
  EXPECT_EQ(sound.channels, 2u);
  EXPECT_EQ(sound.coding, "ADPCM");
  EXPECT_EQ(sound.bits, 4u);
  EXPECT_EQ(sound.milliseconds, 1000u);
  EXPECT_EQ(sound.tracks, 2u);  // the second, of the same number, a fault
  ASSERT_EQ(sound.fault_count, 1u);
  EXPECT_EQ(sound.faults[0].code, "repeated_chunk");
  // A compressed wave tells neither its width nor its length.
  DescribeSmaf(InMemory(Smaf(kCnti + AudioTrack(0x31, 100))), &sound);
  EXPECT_EQ(sound.coding, "MP3");
  EXPECT_EQ(sound.bits, std::nullopt);
  EXPECT_EQ(sound.milliseconds, std::nullopt);
  EXPECT_EQ(sound.fault_count, 0u);
}

// Of millions of faults, the first 16 are put in words, and all counted.
TEST(DescribeSmafTest, WordsTheFirstSixteenFaultsAndCountsThemAll) {
  std::string body = kCnti + AudioTrack(0x11, 10);
  const std::size_t first = 8 + body.size();
  for (int i = 0; i < 20; ++i) body += Chunk("XXXX", "");
  SoundForm sound;
  const std::string described = DescribeSmaf(InMemory(Smaf(body)), &sound);
  EXPECT_TRUE(described.ends_with(
      ", but \"XXXX\" is no chunk of SMAF, and 19 more faults"))
      << described;
  EXPECT_EQ(sound.fault_count, 20u);
  ASSERT_EQ(sound.faults.size(), 16u);
  for (std::size_t i = 0; i < sound.faults.size(); ++i) {
    EXPECT_EQ(sound.faults[i].code, "unknown_chunk");
    EXPECT_EQ(sound.faults[i].offset, first + 8 * i);
  }
}

// However many chunks the data hold, the phrase names the first 16.
TEST(DescribeSmafTest, CountsTheChunksBeyondTheFirstSixteen) {
  std::string body = kCnti;
  for (int track = 0; track < 20; ++track) {
    body += Chunk(std::string("GTR") + static_cast<char>(track), "");
  }
  EXPECT_EQ(Described(Smaf(kCnti + AudioTrack(0x11, 10) + body.substr(13))),
            "SMAF with CNTI, ATR 0 (8000 Hz, mono, 4-bit ADPCM, 0.003 s), GTR "
            "0, GTR 1, GTR 2, GTR 3, GTR 4, GTR 5, GTR 6, GTR 7, GTR 8, GTR 9, "
            "GTR 10, GTR 11, GTR 12, GTR 13 and 6 more chunks");
}

// Only the heads are read, however large the wave.
TEST(DescribeSmafTest, ReadsOnlyTheHeads) {
  const std::string data = Smaf(kCnti + AudioTrack(0x11, 1 << 20));
  std::uint64_t bytes_read = 0;
  ByteSource source = CountingReads(data, bytes_read);
  EXPECT_EQ(DescribeSmaf(source),
            "SMAF with CNTI and ATR 0 (8000 Hz, mono, 4-bit ADPCM, 262.144 s)");
  EXPECT_LT(bytes_read, 100u);
  // And data that cannot be read give no look at all.
  source.read = [](std::uint64_t, std::span<std::uint8_t>) { return false; };
  EXPECT_EQ(DescribeSmaf(source), "");
}

}  // namespace
}  // namespace belldb

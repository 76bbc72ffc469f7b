// Unit tests of the look at sound data as SMAF: the chunks named, the file
// chunk's size against the data's length, and why data are not SMAF.
#include "belldb/smaf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "belldb/test_support.h"

namespace belldb {
namespace {

std::string BigEndian32(std::uint32_t value) {
  std::string bytes;
  for (int i = 3; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

std::string Chunk(const std::string& id, const std::string& data) {
  return id + BigEndian32(static_cast<std::uint32_t>(data.size())) + data;
}

// A file chunk whose size is the length of `body`.
std::string Smaf(const std::string& body) { return Chunk("MMMD", body); }

std::string Described(const std::string& data) {
  return DescribeSmaf(AsBytes(data));
}

TEST(DescribeSmafTest, NamesTheChunksOfSmafData) {
  const std::string cnti = Chunk("CNTI", FromHex("00 01 01 00 00"));
  const std::string tracks = Chunk(std::string("MTR\x01", 4), "score") +
                             Chunk(std::string("ATR\x00", 4), "pcm") +
                             Chunk(std::string("GTR\x02", 4), "") +
                             Chunk("MSTR", "master");
  const struct {
    std::string data;
    std::string described;
  } kCases[] = {
      {Smaf(""), "SMAF with no chunks, of the size it declares"},
      {Smaf(cnti), "SMAF with CNTI, of the size it declares"},
      {Smaf(cnti + Chunk("OPDA", "") + tracks + "\x12\x34"),
       "SMAF with CNTI, OPDA, MTR 1, ATR 0, GTR 2, MSTR and a CRC, of the "
       "size it declares"},
      {Smaf("\x12\x34"), "SMAF with a CRC, of the size it declares"},
      // Ids that SMAF does not define are named as they are.
      {Smaf(cnti + Chunk("XYZ\x1b", "?")),
       "SMAF with CNTI and \"XYZ\\x1b\", of the size it declares"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Described(c.data), c.described);
}

TEST(DescribeSmafTest, TellsWhenTheFileChunkSizeDisagrees) {
  const std::string cnti = Chunk("CNTI", "12345");
  // Cut short: the chunks are read as far as the data go.
  EXPECT_EQ(Described("MMMD" + BigEndian32(100) + cnti),
            "SMAF with CNTI, but it declares 100 bytes and 13 follow");
  // Bytes after the file chunk are not read as chunks.
  EXPECT_EQ(Described("MMMD" + BigEndian32(13) + cnti + "tail"),
            "SMAF with CNTI, but it declares 13 bytes and 17 follow");
  EXPECT_EQ(Described("MMMD" + BigEndian32(0) + "x"),
            "SMAF with no chunks, but it declares 0 bytes and 1 follows");
  EXPECT_EQ(Described("MMMD" + BigEndian32(4294967295)),
            "SMAF with no chunks, but it declares 4294967295 bytes and 0 "
            "follow");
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
      {Smaf("CNTI" + BigEndian32(10) + "12345"),
       "not SMAF: chunk 1 (CNTI) runs past the end of the data: it declares "
       "10 bytes, and 5 remain"},
      {Smaf(Chunk("CNTI", "") + "OPDA" + BigEndian32(4294967295) + "x"),
       "not SMAF: chunk 2 (OPDA) runs past the end of the data: it declares "
       "4294967295 bytes, and 1 remains"},
      {Smaf(Chunk("CNTI", "") + std::string("OPDA\0", 5)),
       "not SMAF: the head of chunk 2 runs past the end of the data: it "
       "takes 8 bytes, and 5 remain"},
      {Smaf(Chunk("CNTI", "") + "O"),
       "not SMAF: the head of chunk 2 runs past the end of the data: it "
       "takes 8 bytes, and 1 remains"},
      // The bytes are there, but beyond what the file chunk declares.
      {"MMMD" + BigEndian32(8) + Chunk("CNTI", "1234"),
       "not SMAF: chunk 1 (CNTI) runs past the end of the file chunk: it "
       "declares 4 bytes, and 0 remain"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Described(c.data), c.described);
}

// However many chunks the data hold, the phrase names the first 16.
TEST(DescribeSmafTest, CountsTheChunksBeyondTheFirstSixteen) {
  std::string body;
  for (int track = 0; track < 20; ++track) {
    body += Chunk(std::string("MTR") + static_cast<char>(track), "");
  }
  EXPECT_EQ(Described(Smaf(body)),
            "SMAF with MTR 0, MTR 1, MTR 2, MTR 3, MTR 4, MTR 5, MTR 6, MTR 7, "
            "MTR 8, MTR 9, MTR 10, MTR 11, MTR 12, MTR 13, MTR 14, MTR 15 and "
            "4 more chunks, of the size it declares");
}

}  // namespace
}  // namespace belldb

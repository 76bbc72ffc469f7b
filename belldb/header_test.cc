// Unit tests of the database header: the fixed bytes of the name and the
// property table, and a failed write that writes no more.
#include "belldb/header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "belldb/test_support.h"

namespace belldb {
namespace {

TEST(WriteHeaderTest, WritesTheFixed259Bytes) {
  std::vector<std::uint8_t> written;
  std::string reason;
  ASSERT_TRUE(WriteHeader(MemorySink(written), &reason));

  EXPECT_EQ(std::string(written.begin(), written.end()),
            FromHex(
                // "^^MYBELL_DB" in 20 bytes, then the property count 10.
                "5e 5e 4d 59 42 45 4c 4c 5f 44 42 00 00 00 00 00 00 00 00 00"
                "0a 00 00 00"
                // Id, name in 21 bytes, type.
                "00 41 6c 6d 49 64 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "01 41 6c 6d 4f 75 74 50 75 74 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "02 49 73 53 79 73 74 65 6d 44 61 74 61 00 00 00 00 00 00 00"
                "00 00 00"
                "03 41 6c 6d 46 6f 72 6d 61 74 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "04 41 6c 6d 4e 61 6d 65 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 02"
                "05 43 6f 6e 74 49 44 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "06 47 72 70 4f 72 64 00 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 00"
                "07 41 6c 6d 4d 65 6d 6f 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 02"
                "08 41 6c 6d 44 61 74 61 4c 65 6e 00 00 00 00 00 00 00 00 00"
                "00 00 01"
                "1e 41 6c 6d 44 61 74 61 00 00 00 00 00 00 00 00 00 00 00 00"
                "00 00 03"
                // The constant byte 4 and the record count 1.
                "04 01 00 00 00"));
}

TEST(WriteHeaderTest, AFailedWriteSaysWhyAndWritesNoMore) {
  // A sink that takes the first two pieces only.
  int taken = 0;
  const ByteSink two_pieces{
      [&taken](std::span<const std::uint8_t>, std::string* why) {
        if (taken == 2) *why = "full";
        return taken++ < 2;
      }};
  std::string reason;
  EXPECT_FALSE(WriteHeader(two_pieces, &reason));
  EXPECT_EQ(reason, "full");
  EXPECT_EQ(taken, 3);
}

}  // namespace
}  // namespace belldb

// Unit tests of the names of files written beside others: in the same
// folder, after a dot and the file's own name, and never too long.
#include "platform/pending_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

namespace platform {
namespace {

TEST(PendingNameTest, StandsInTheFolderAfterADotAndTheName) {
  const struct {
    std::string path;
    std::string stem;  // what comes before the six letters or digits
  } kCases[] = {
      {"song.cvd", ".song.cvd."},
      {"my.dir/song.cvd", "my.dir/.song.cvd."},
      {"/music/.hidden.cvd", "/music/..hidden.cvd."},
  };
  for (const auto& c : kCases) {
    std::uint64_t seed = 1;
    const std::string pending = PendingName(c.path, &seed);
    EXPECT_EQ(pending.substr(0, c.stem.size()), c.stem);
    EXPECT_TRUE(std::regex_match(pending.substr(c.stem.size()),
                                 std::regex("[a-z0-9]{6}")))
        << pending;
  }
}

TEST(PendingNameTest, EachTryGivesAnotherName) {
  std::uint64_t seed = 42;
  const std::string first = PendingName("song.cvd", &seed);
  EXPECT_NE(PendingName("song.cvd", &seed), first);
}

// A name of 255 bytes, the most a file system allows, and one of two-byte
// characters: shortened, never in the middle of a character.
TEST(PendingNameTest, KeepsWithin255BytesAtACharactersStart) {
  const struct {
    std::string name;
    std::size_t kept;
  } kCases[] = {
      {std::string(251, 'a') + ".cvd", 247},
      {std::string(244, 'a') + ".cvd", 247},
      {std::string(120, 'a') + ".cvd", 124},
  };
  for (const auto& c : kCases) {
    std::uint64_t seed = 7;
    const std::string pending = PendingName("dir/" + c.name, &seed);
    EXPECT_EQ(pending.substr(4, 1 + c.kept), "." + c.name.substr(0, c.kept));
    EXPECT_LE(pending.size() - 4, 255u);
  }
  std::string accented;
  for (int i = 0; i < 125; ++i) accented += "\xc3\xa9";  // 250 bytes of "é"
  std::uint64_t seed = 7;
  const std::string pending = PendingName(accented + ".cvd", &seed);
  EXPECT_EQ(pending.substr(0, 1 + 246), "." + accented.substr(0, 246));
  EXPECT_EQ(pending.size(), 1 + 246 + 1 + 6u);
}

}  // namespace
}  // namespace platform

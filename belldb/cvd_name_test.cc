// Unit tests of the output's name formed from the input's: the folder
// kept, the file name cut at its first dot, and names with no base.
#include "belldb/cvd_name.h"

#include <gtest/gtest.h>

namespace belldb {
namespace {

TEST(FormCvdNameTest, KeepsTheFolderAndCutsTheFileNameAtItsFirstDot) {
  const struct {
    std::string_view source;
    std::string_view cvd_name;
  } kCases[] = {
      {"song.mmf", "song.cvd"},
      {"song", "song.cvd"},
      {"...song.mmf", "song.cvd"},
      {"out.name.x", "out.cvd"},
      {"./x.mmf", "./x.cvd"},
      {"my.dir/song.mmf", "my.dir/song.cvd"},
      {"sub/.hidden.mmf", "sub/hidden.cvd"},
      {"../a.b/c..d", "../a.b/c.cvd"},
      {"/abs/path/song.mmf", "/abs/path/song.cvd"},
      {"song.", "song.cvd"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormCvdName(c.source, PathStyle::kPosix), c.cvd_name) << c.source;
  }
}

TEST(FormCvdNameTest, FindsNoBaseInEmptyOrDotOnlyFileNames) {
  for (std::string_view source : {"", ".", "...", "dir/", "dir/..", "a.b/"}) {
    EXPECT_EQ(FormCvdName(source, PathStyle::kPosix), std::nullopt) << source;
  }
}

}  // namespace
}  // namespace belldb

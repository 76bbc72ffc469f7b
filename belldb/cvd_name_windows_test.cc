// Destination names from Windows paths, on every system: "\" separates
// folders as well as "/", and a drive prefix may stand before a bare name.
#include <gtest/gtest.h>

#include "belldb/cvd_name.h"

namespace belldb {
namespace {

// Drives FormCvdName and TypedFileName with tables of names, passing the path style as an
// argument, so that the host's own rules play no part. The first two tables cover names that give
// a CVD name and names that give none; the last takes the trimming step alone, where the two
// styles part. A failed row prints its input and the loop goes on.
TEST(FormCvdNameOnWindowsTest, KeepsFoldersAndDrivesOfEitherSeparator) {
  const struct {
    std::string_view source;
    std::string_view cvd_name;
  } kCases[] = {
      {"my.dir\\song.mmf", "my.dir\\song.cvd"},
      {"C:song.mmf", "C:song.cvd"},
      {"C:.hidden.mmf", "C:hidden.cvd"},
      {"z:...song", "z:song.cvd"},
      {"C:\\music\\a.b\\tune.mmf", "C:\\music\\a.b\\tune.cvd"},
      {"\\\\server\\share.x\\tune.mmf", "\\\\server\\share.x\\tune.cvd"},
      {"dir.1/sub.2\\..x.y", "dir.1/sub.2\\x.cvd"},
      {"dir.1\\sub.2/x.y", "dir.1\\sub.2/x.cvd"},
      // Windows drops a typed name's trailing dots and spaces.
      {"out ", "out.cvd"},
      {"out .", "out.cvd"},
      {"C:\\a b\\my tune. .", "C:\\a b\\my tune.cvd"},
      {"a .b", "a .cvd"},
      {"dir. \\x", "dir. \\x.cvd"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FormCvdName(c.source, PathStyle::kWindows), c.cvd_name)
        << c.source;
  }
}

// Each of these ends in TypedFileName, before a base is sought: "C:..." is trimmed to "C:", which
// is all folder, and the two spaces to nothing.
TEST(FormCvdNameOnWindowsTest, FindsNoBaseInADriveOrFolderAlone) {
  for (std::string_view source :
       {"C:", "C:...", "dir\\", "C:\\", "a.b\\..", "  ", "dir\\ . "}) {
    EXPECT_EQ(FormCvdName(source, PathStyle::kWindows), std::nullopt) << source;
  }
}

TEST(TypedFileNameTest, ReadsANameAsEachSystemOpensIt) {
  const struct {
    std::string_view typed;
    PathStyle style;
    // Nothing here means that no file is named. "..." has a row for each style: POSIX keeps it as
    // a name, Windows trims it away.
    std::optional<std::string> read;
  } kCases[] = {
      {"out.cvd ", PathStyle::kWindows, "out.cvd"},
      {"sub\\out.cvd. .", PathStyle::kWindows, "sub\\out.cvd"},
      {"C:x ", PathStyle::kWindows, "C:x"},
      {"out.cvd ", PathStyle::kPosix, "out.cvd "},
      {"...", PathStyle::kPosix, "..."},
      {"...", PathStyle::kWindows, std::nullopt},
      {"C:", PathStyle::kWindows, std::nullopt},
      {"dir/", PathStyle::kPosix, std::nullopt},
      {"dir/ .", PathStyle::kWindows, std::nullopt},
      {"", PathStyle::kPosix, std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TypedFileName(c.typed, c.style), c.read) << c.typed;
  }
}

}  // namespace
}  // namespace belldb

// Names as the system takes them: a path's folder part, the command line's
// wildcards, and the bytes that a bell's name is stored as.
#ifndef TUNEPAK_PLATFORM_NAMES_H_
#define TUNEPAK_PLATFORM_NAMES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/belldb.h"

namespace platform {

// How this system writes paths.
#ifdef _WIN32
inline constexpr belldb::PathStyle kPathStyle = belldb::PathStyle::kWindows;
#else
inline constexpr belldb::PathStyle kPathStyle = belldb::PathStyle::kPosix;
#endif

// The length of the folder part at the front of `path` as this system reads
// it (see belldb::FolderPrefixLength).
inline std::size_t FolderPrefixLength(std::string_view path) {
  return belldb::FolderPrefixLength(path, kPathStyle);
}

// A file that a name on the command line stands for: its `name` for
// messages, and the `path` by which it is opened and compared with others.
struct FoundFile {
  std::string name;
  std::string path;
};

// The files that a file name given on the command line stands for. On
// Windows, where a console program expands wildcards itself, a "*" or "?" in
// the name's last part gives the files whose long names match (a short name
// such as "SONG~1.CVD" for "song.cvdold" takes no part), in the order of
// their names with case aside. Each is named by the folder part as given and
// its own name, and its path opens exactly it: opened by its name, "x.cvd."
// would be "x.cvd", as Windows drops trailing dots and spaces. A name
// without wildcards, or one that matches nothing, is itself, read as
// Windows reads what is typed. On POSIX, where the shell has done it, the
// name is itself.
std::vector<FoundFile> ExpandWildcards(const std::string& name);

// The bytes that `name` is stored as in a bell's AlmName. On POSIX they are
// the bytes as given. On Windows they are the name in the system's ANSI code
// page, in which the phone software reads it; nothing when a character of
// the name has no exact form there (no look-alike is ever put in its place).
std::optional<std::string> StoredName(std::string_view name);

#ifdef _WIN32
// MatchesPattern of wildcard.h with case aside as Windows compares names.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name);
#endif

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_NAMES_H_

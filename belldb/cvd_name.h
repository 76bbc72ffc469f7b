// The name of the CVD file, formed from the MMF file's name or from a name
// the user gives: the same folder, the file name's base, and ".cvd".
#ifndef TUNEPAK_BELLDB_CVD_NAME_H_
#define TUNEPAK_BELLDB_CVD_NAME_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace belldb {

// How a system writes paths: POSIX separates folders with "/" alone;
// Windows with "\" too, and there a drive prefix such as "C:" belongs to the
// folder part even with no separator after it ("C:song.mmf").
enum class PathStyle { kPosix, kWindows };

// The length of the folder part at the front of `path`, up to and including
// its last separator; 0 when the path is a bare file name.
std::size_t FolderPrefixLength(std::string_view path, PathStyle style);

// `name` as the system reads a typed file name: on Windows its last path
// component loses its trailing dots and spaces, as Windows drops them when it
// opens a file ("out.cvd ." opens "out.cvd"). Nothing when that component is
// left empty (as for "", "dir/" or, on Windows, "..."): no file is named.
std::optional<std::string> TypedFileName(std::string_view name,
                                         PathStyle style);

// The base is the last path component with its leading dots skipped, up to
// the next dot: "my.dir/.song.mmf" gives "my.dir/song.cvd". Returns nothing
// when there is no base, as for "", "..." or "dir/". On Windows the source
// is read as TypedFileName reads it first, so that "out " gives "out.cvd".
std::optional<std::string> FormCvdName(std::string_view source,
                                       PathStyle style);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_CVD_NAME_H_

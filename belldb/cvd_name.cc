// The name of the CVD file, and the folder part of a path.
#include "belldb/cvd_name.h"

namespace belldb {
namespace {

// Splits a path into folder and file name by its text alone, asking nothing of the file system.
// FormCvdName passes the typed name through TypedFileName, measures the folder of the result with
// FolderPrefixLength, then cuts the base from the rest.
bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::size_t FolderPrefixLength(std::string_view path, PathStyle style) {
  if (style == PathStyle::kPosix) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
  }
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  // Reached only without a separator: "C:\a.mmf" has a folder part of 3, "C:a.mmf" of 2.
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

std::optional<std::string> TypedFileName(std::string_view name,
                                         PathStyle style) {
  const std::size_t folder_length = FolderPrefixLength(name, style);
  if (style == PathStyle::kWindows) {
    // In "out ." the last character kept is at 2, so three remain; "..." has none, and is cut to
    // its folder length, 0.
    const std::size_t last = name.find_last_not_of(". ");
    name = name.substr(0, last == std::string_view::npos || last < folder_length
                              ? folder_length
                              : last + 1);
  }
  if (name.size() == folder_length) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> FormCvdName(std::string_view typed,
                                       PathStyle style) {
  const std::optional<std::string> read = TypedFileName(typed, style);
  if (!read) return std::nullopt;
  const std::string_view source = *read;
  const std::size_t folder_length = FolderPrefixLength(source, style);
  const std::string_view file_name = source.substr(folder_length);
  const std::size_t base_start = file_name.find_first_not_of('.');
  if (base_start == std::string_view::npos) return std::nullopt;
  // "...song.mmf" has its base from 3 to 7. With no further dot `base_end` is npos, and substr
  // stops at the name's end.
  const std::size_t base_end = file_name.find('.', base_start);
  const std::string_view base =
      file_name.substr(base_start, base_end - base_start);

  std::string name(source.substr(0, folder_length));
  name += base;
  name += ".cvd";
  return name;
}

}  // namespace belldb

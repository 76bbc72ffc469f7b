// Names on POSIX: the folder part of a path, the shell's wildcards (already
// expanded), and a bell's name, stored as the bytes that it is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/file_io.h"

namespace belldb {

std::size_t FolderPrefixLength(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::vector<FoundFile> ExpandWildcards(const std::string& name) {
  return {{name, name}};
}

std::optional<std::string> StoredName(std::string_view name) {
  return std::string(name);
}

}  // namespace belldb

// Names on POSIX: the shell's wildcards (already expanded), and a bell's
// name, stored as the bytes that it is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/names.h"

namespace platform {

std::vector<FoundFile> ExpandWildcards(const std::string& name) {
  return {{name, name}};
}

std::optional<std::string> StoredName(std::string_view name) {
  return std::string(name);
}

}  // namespace platform

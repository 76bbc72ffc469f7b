// The name of a file written beside another.
#include "platform/pending_name.h"

#include "belldb/belldb.h"
#include "platform/names.h"

namespace platform {
namespace {

constexpr std::string_view kNameCharacters =
    "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;
// Room for the dot before and the dot and suffix after, within 255 bytes.
constexpr std::size_t kMaxNameLength = 255 - 2 - kSuffixLength;

}  // namespace

std::string PendingName(std::string_view path, std::uint64_t* seed) {
  const std::size_t folder_length = FolderPrefixLength(path);
  std::string_view name = path.substr(folder_length);
  if (name.size() > kMaxNameLength) {
    std::size_t length = kMaxNameLength;
    while (length > 0 && belldb::IsUtf8Continuation(name[length])) --length;
    name = name.substr(0, length);
  }
  // A linear congruential step: the names need only differ, not be secret,
  // as the file is created only where none is.
  *seed = *seed * 6364136223846793005u + 1442695040888963407u;
  std::string pending(path.substr(0, folder_length));
  pending += '.';
  pending += name;
  pending += '.';
  for (std::size_t i = 0; i < kSuffixLength; ++i) {
    pending +=
        kNameCharacters[(*seed >> (16 + 5 * i)) % kNameCharacters.size()];
  }
  return pending;
}

}  // namespace platform

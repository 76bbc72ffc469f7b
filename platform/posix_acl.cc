// Reading a POSIX access control list in Linux's form: a 4-byte version, 2,
// then entries of a 2-byte tag, 2-byte permissions and a 4-byte id, all
// little-endian.
#include "platform/posix_acl.h"

#include <cstddef>
#include <optional>

#include "belldb/belldb.h"

namespace platform {
namespace {

constexpr std::uint32_t kAclVersion = 2;
constexpr std::size_t kAclHeaderSize = 4;
constexpr std::size_t kAclEntrySize = 8;
constexpr std::uint32_t kGroupObjTag = 0x04;
constexpr std::uint32_t kMaskTag = 0x10;
constexpr unsigned kGroupBits = 070;

}  // namespace

unsigned ModeWithinAcl(unsigned mode, std::span<const std::uint8_t> acl) {
  const unsigned owner_only = mode & ~077u;
  if (acl.size() < kAclHeaderSize ||
      belldb::GetLittleEndian(acl.first(4)) != kAclVersion ||
      (acl.size() - kAclHeaderSize) % kAclEntrySize != 0) {
    return owner_only;
  }
  std::optional<unsigned> group;
  unsigned mask = 07;
  for (std::size_t at = kAclHeaderSize; at < acl.size(); at += kAclEntrySize) {
    const std::uint32_t tag = belldb::GetLittleEndian(acl.subspan(at, 2));
    const unsigned permissions =
        belldb::GetLittleEndian(acl.subspan(at + 2, 2)) & 07u;
    if (tag == kGroupObjTag) group = permissions;
    if (tag == kMaskTag) mask = permissions;
  }
  if (!group) return owner_only;
  return (mode & ~kGroupBits) | (*group & mask) << 3;
}

}  // namespace platform

// POSIX access control lists as Linux stores them, in the extended
// attribute "system.posix_acl_access", and the mode that grants no more.
#ifndef TUNEPAK_PLATFORM_POSIX_ACL_H_
#define TUNEPAK_PLATFORM_POSIX_ACL_H_

#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

inline constexpr std::string_view kAclAttribute = "system.posix_acl_access";

// The permission bits of `mode` narrowed to what the list `acl` really
// grants its file's owning group: with a list, a mode's group bits are the
// list's mask, which may be wider than the group's own entry. For a file
// that is to lose the list, whose other entries then grant nothing. A list
// that cannot be read leaves the owner's bits alone.
unsigned ModeWithinAcl(unsigned mode, std::span<const std::uint8_t> acl);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_POSIX_ACL_H_

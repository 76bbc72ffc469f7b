// A replacing file given the permissions of the file it replaces, on POSIX:
// its owner, mode and access control list, and its other extended attributes.
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#define TUNEPAK_HAS_XATTR 1
#else
#define TUNEPAK_HAS_XATTR 0
#endif

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/permissions.h"
#include "platform/platform_posix.h"
#include "platform/posix_acl.h"

namespace platform {
namespace {

#if TUNEPAK_HAS_XATTR
// The value of the extended attribute `name` of `fd`; nothing when it has
// none, or it cannot be read.
std::optional<std::vector<char>> AttributeOf(int fd, const char* name) {
  for (;;) {
    const ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;  // ERANGE: it grew meanwhile
  }
}
#endif

// Gives `file` the extended attributes of `model` that the process may set,
// the access control list first among them, so that the new file grants
// what the old one did and no more: a list that cannot be carried leaves a
// mode within what the list granted, and one that `file` got from its
// folder's default list, which `model` lacks, is taken away. `mode` is the
// mode that `file` was given.
bool CopyExtendedAttributes(const File& model, const File& file,
                            unsigned mode) {
#if TUNEPAK_HAS_XATTR
  const int from = Fd(model);
  const int to = Fd(file);
  const std::string acl_name(kAclAttribute);
  const std::optional<std::vector<char>> acl =
      AttributeOf(from, acl_name.c_str());
  if (acl) {
    if (fsetxattr(to, acl_name.c_str(), acl->data(), acl->size(), 0) != 0) {
      const unsigned narrowed = ModeWithinAcl(
          mode,
          {reinterpret_cast<const std::uint8_t*>(acl->data()), acl->size()});
      if (fchmod(to, narrowed) != 0) {
        NoteError();
        return false;
      }
    }
  } else if (fremovexattr(to, acl_name.c_str()) != 0 && errno != ENODATA &&
             errno != ENOTSUP) {
    NoteError();
    return false;
  }
  // The others as far as they go: user attributes, a security label.
  std::vector<char> names(4096);
  ssize_t length;
  while ((length = flistxattr(from, names.data(), names.size())) < 0 &&
         errno == ERANGE) {
    names.resize(names.size() * 2);
  }
  for (std::size_t at = 0;
       length > 0 && at < static_cast<std::size_t>(length);) {
    const char* const name = names.data() + at;
    at += std::strlen(name) + 1;
    if (name == acl_name) continue;
    if (const auto value = AttributeOf(from, name)) {
      fsetxattr(to, name, value->data(), value->size(), 0);  // as it may
    }
  }
#else
  (void)model;
  (void)file;
  (void)mode;
#endif
  return true;
}

}  // namespace

bool CopyPermissions(const File& model, const File& file) {
  struct stat status;
  if (fstat(Fd(model), &status) != 0) {
    NoteError();
    return false;
  }
  // The owner first: changing it clears the set-user-ID bit. Root may give
  // any owner; others may give a group they are in, which fails quietly
  // where they are not.
  if (fchown(Fd(file), status.st_uid, status.st_gid) != 0 &&
      fchown(Fd(file), static_cast<uid_t>(-1), status.st_gid) != 0) {
    errno = 0;
  }
  if (fchmod(Fd(file), status.st_mode & 07777) != 0) {
    NoteError();
    return false;
  }
  return CopyExtendedAttributes(model, file, status.st_mode & 07777);
}

}  // namespace platform

// A replacing file given the permissions of the file it replaces: its owner,
// mode and access control list on POSIX, its attributes on Windows.
#ifndef TUNEPAK_PLATFORM_PERMISSIONS_H_
#define TUNEPAK_PLATFORM_PERMISSIONS_H_

#include "platform/files.h"

namespace platform {

// Gives `file` the permissions of `model`, and its owner and group where
// the process may; on POSIX its access control list and other extended
// attributes too, where the process may set them, and where the list
// cannot be carried a mode that grants no more than the list did; on
// Windows, its attributes. False when the permissions could not be given.
bool CopyPermissions(const File& model, const File& file);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_PERMISSIONS_H_

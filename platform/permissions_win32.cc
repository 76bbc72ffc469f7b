// A replacing file given the permissions of the file it replaces, on
// Windows: the attributes that a new file may take.
#include "platform/permissions.h"
#include "platform/platform_win32.h"

namespace platform {

bool CopyPermissions(const File& model, const File& file) {
  // The attributes that a new file may take: hidden, system, archive, ...
  // A read-only file was refused before.
  FILE_BASIC_INFO information;
  if (!GetFileInformationByHandleEx(Handle(model), FileBasicInfo, &information,
                                    sizeof information)) {
    NoteError();
    return false;
  }
  FILE_BASIC_INFO attributes = {};
  attributes.FileAttributes =
      information.FileAttributes &
      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (attributes.FileAttributes == 0) {
    attributes.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  if (SetFileInformationByHandle(Handle(file), FileBasicInfo, &attributes,
                                 sizeof attributes)) {
    return true;
  }
  NoteError();
  return false;
}

}  // namespace platform

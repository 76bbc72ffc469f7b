// The file that a CVD file goes to: its name at the end of any links, its
// folder held, and whether what is there may be replaced or cut.
#ifndef TUNEPAK_PLATFORM_DESTINATION_H_
#define TUNEPAK_PLATFORM_DESTINATION_H_

#include <optional>
#include <string>

#include "platform/files.h"

namespace platform {

// The file that a CVD file is to go to: the name given, with any symbolic
// links followed to the file they name, so that a link stays a link; its
// folder, opened once (OpenFolderOf), through which every later step goes;
// and the regular file there, when there is one, open for writing but not
// cut. Nothing (for a file that may not be written, a FIFO, a device, a
// folder, also behind a link) is refused without waiting for it.
struct Destination {
  std::string path;
  Folder folder;
  std::optional<File> existing;
};
std::optional<Destination> OpenDestination(const char* path);

// True when the destination's name, in its folder, names the file that
// `file` is open on.
bool DestinationNames(const Destination& destination, const File& file);

// True when `file`, open as the destination's regular file, can be
// replaced by another file under its name: it has no other hard link, whose
// name would go on showing the old bytes, and its folder lets its name be
// taken over (a folder such as /tmp lets only the file's owner do that).
bool MayReplace(const Destination& destination, const File& file);

// Cuts `file` to zero length. False when that fails, or when the file still
// measures more than nothing, as a file in /sys does.
bool CutToEmpty(const File& file);

// True when something is at `path`: a file, a folder, a device, or a
// symbolic link even when it leads nowhere.
bool PathExists(const char* path);

// True when `path` names a device that no file can be made at, as Windows'
// NUL or COM1 in any folder. A device on POSIX is a file that exists, and is
// told as one.
bool NamesDevice(const char* path);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_DESTINATION_H_

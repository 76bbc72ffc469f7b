// The file that a CVD file goes to, on POSIX: its name at the end of any
// links, its folder held, and whether what is there may be replaced or cut.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/destination.h"
#include "platform/names.h"
#include "platform/platform_posix.h"

namespace platform {
namespace {

// The file that `path` leads to through symbolic links, each one's target
// taken from the folder it stands in. A link that leads nowhere gives the
// name of the file it would create; after 40 links the name is left as it
// is, for the open to refuse.
std::string FollowLinks(std::string path) {
  for (int link = 0; link < 40; ++link) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) {
      break;
    }
    const std::string_view to(target, static_cast<std::size_t>(length));
    path = to.starts_with('/')
               ? std::string(to)
               : path.substr(0, FolderPrefixLength(path)) + std::string(to);
  }
  return path;
}

}  // namespace

std::string NameInFolder(std::string_view path) {
  const std::string_view name = path.substr(FolderPrefixLength(path));
  return name.empty() ? "." : std::string(name);
}

std::optional<Destination> OpenDestination(const char* path) {
  // The folder is opened once, here, and the file looked for within it: a
  // link on the way that is made to lead elsewhere later changes nothing of
  // where the run's checks, its file and its renaming go.
  std::string target = FollowLinks(path);
  std::optional<Folder> folder = OpenFolderOf(target);
  if (!folder) return std::nullopt;
  Destination destination{std::move(target), std::move(*folder), std::nullopt};
  const int folder_fd = destination.folder.native();
  const std::string name = NameInFolder(destination.path);
  // What is there is looked at before it is opened: opening a FIFO would
  // wait for a reader, and a device may act on being opened. It is looked
  // at again once open, in case it was replaced in between. O_NONBLOCK,
  // which keeps the open itself from waiting, is cleared again for the
  // writes. It is opened for writing only: a file that its owner may write
  // but not read is still one to convert into. A refusal closes the folder
  // as the destination goes.
  struct stat status;
  struct stat through_links;
  if (fstatat(folder_fd, name.c_str(), &status, 0) != 0) {
    // Nothing there yet, not even through the links (a link that does not
    // say where its file is, as one in /proc to a deleted file, would lead
    // to a file all the same). A link that goes round in circles is
    // refused.
    const int error = errno;
    if (error == ENOENT && stat(path, &through_links) != 0 && errno == ENOENT) {
      return destination;
    }
    NoteError(error);
    return std::nullopt;
  }
  if (!IsRegularOrNoted(status.st_mode)) return std::nullopt;
  // The name found is opened as it is, so that the file open is the one
  // that the name stands for now: were it made a link meanwhile, a link
  // elsewhere would be followed.
  const int fd = openat(folder_fd, name.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd == -1) {
    NoteError();
    return std::nullopt;
  }
  const bool regular = IsRegularOrNoted(fd, status);
  if (!regular || fcntl(fd, F_SETFL, 0) != 0) {
    if (regular) NoteError();
    close(fd);
    return std::nullopt;
  }
  destination.existing.emplace(fd);
  return destination;
}

bool DestinationNames(const Destination& destination, const File& file) {
  struct stat named;
  struct stat opened;
  return fstatat(destination.folder.native(),
                 NameInFolder(destination.path).c_str(), &named, 0) == 0 &&
         fstat(Fd(file), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool MayReplace(const Destination& destination, const File& file) {
  // A file of no name has just been replaced by another run, which this
  // one may replace in turn.
  struct stat status;
  if (fstat(Fd(file), &status) != 0 || status.st_nlink > 1) return false;
  // In a sticky folder only the owner of the file or of the folder, or
  // root, may rename onto the file's name.
  struct stat folder_status;
  if (fstat(destination.folder.native(), &folder_status) != 0) return false;
  const uid_t user = geteuid();
  return (folder_status.st_mode & S_ISVTX) == 0 || user == 0 ||
         user == status.st_uid || user == folder_status.st_uid;
}

bool CutToEmpty(const File& file) {
  if (ftruncate(Fd(file), 0) != 0) {
    NoteError();
    return false;
  }
  const std::optional<std::uint64_t> length = MeasureFile(file);
  if (length && *length != 0) NoteReason(kNotCutReason);
  return length == 0u;
}

bool PathExists(const char* path) {
  struct stat status;
  return lstat(path, &status) == 0;
}

bool NamesDevice(const char*) { return false; }

}  // namespace platform

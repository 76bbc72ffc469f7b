// The pending file on POSIX: written beside the output, brought in under
// its name in one step, and removed by any other end of the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/names.h"
#include "platform/pending_file.h"
#include "platform/pending_name.h"
#include "platform/platform_posix.h"

namespace platform {
namespace {

// The pending file: its folder, held open so that the file is found there
// even when the folder is renamed meanwhile, and its name in that folder,
// where the signal handler can reach them without taking memory.
int pending_folder = -1;
char pending_file_name[256];
volatile sig_atomic_t has_pending_file = 0;

}  // namespace

void RemovePendingFileInHandler() {
  if (has_pending_file) unlinkat(pending_folder, pending_file_name, 0);
  has_pending_file = 0;
}

std::optional<File> CreatePendingFile(const Folder& folder,
                                      std::string_view path, unsigned mode,
                                      bool* folder_refuses) {
  *folder_refuses = false;
  const std::size_t folder_length = FolderPrefixLength(path);
  const int folder_fd = folder.native();
  std::uint64_t seed = static_cast<std::uint64_t>(getpid()) << 32 ^
                       static_cast<std::uint64_t>(time(nullptr));
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = PendingName(path, &seed).substr(folder_length);
    // The name is known to the signal handler as the file comes to be: the
    // signals wait until both are so.
    const SignalsHeld held;
    const int fd = openat(folder_fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, mode);
    if (fd != -1) {
      pending_folder = folder_fd;
      std::copy(name.begin(), name.end(), pending_file_name);
      pending_file_name[name.size()] = '\0';
      has_pending_file = 1;
      return File(fd);
    }
    NoteError();
    if (errno == EEXIST) continue;
    *folder_refuses = errno == EACCES || errno == EPERM;
    break;
  }
  return std::nullopt;
}

bool ReplaceWithPendingFile(std::string_view path,
                            std::optional<File> replaced) {
  HoldCleanUpSignals();
  const std::string name = NameInFolder(path);
  const bool moved = renameat(pending_folder, pending_file_name, pending_folder,
                              name.c_str()) == 0;
  if (!moved) NoteError();
  replaced.reset();
  if (moved) has_pending_file = 0;
  return moved;
}

bool MovePendingFileToNew(std::string_view path, bool* exists) {
  HoldCleanUpSignals();
  const std::string name = NameInFolder(path);
  *exists = false;
  // Where the system or the file system has no rename that refuses to
  // replace (Linux's renameat2), a second name is made and the first
  // removed; both fail where something is there.
#ifdef RENAME_NOREPLACE
  if (renameat2(pending_folder, pending_file_name, pending_folder, name.c_str(),
                RENAME_NOREPLACE) == 0) {
    has_pending_file = 0;
    return true;
  }
  const bool no_such_rename = errno == EINVAL || errno == ENOSYS;
#else
  constexpr bool no_such_rename = true;
#endif
  if (no_such_rename && linkat(pending_folder, pending_file_name,
                               pending_folder, name.c_str(), 0) == 0) {
    RemovePendingFile();
    return true;
  }
  NoteError();
  *exists = errno == EEXIST;
  // A file system with no hard links either (FAT, a browser's memory, which
  // says EMLINK): the name is taken once nothing is seen there, which leaves
  // a moment in which another program could put a file there first and
  // lose it.
  const bool no_links = errno == EPERM || errno == EMLINK || errno == ENOTSUP ||
                        errno == EOPNOTSUPP || errno == ENOSYS;
  if (!no_such_rename || !no_links) return false;
  struct stat status;
  if (fstatat(pending_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
      0) {
    NoteError(EEXIST);
    *exists = true;
    return false;
  }
  if (errno != ENOENT || renameat(pending_folder, pending_file_name,
                                  pending_folder, name.c_str()) != 0) {
    NoteError();
    return false;
  }
  has_pending_file = 0;
  return true;
}

bool RemovePendingFile() {
  // A signal between the two steps would find the file gone but still
  // known, or known no more but still there: the signals wait.
  const SignalsHeld held;
  if (!has_pending_file) return true;
  const bool removed = unlinkat(pending_folder, pending_file_name, 0) == 0;
  has_pending_file = 0;
  return removed;
}

}  // namespace platform

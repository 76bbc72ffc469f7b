// A file's bytes on POSIX: opened, told apart from other files, read,
// written, measured and closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/names.h"
#include "platform/platform_posix.h"

namespace platform {
namespace {

// A folder is held for the names within it only: one that may be searched
// but not read still takes new files.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

}  // namespace

std::optional<InputFile> OpenInputFile(const char* path) {
  // O_NONBLOCK keeps a FIFO from holding the open up until a writer comes;
  // it has no effect on the regular files that are accepted. O_NOCTTY keeps
  // a terminal named by mistake from becoming the program's own.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -1) {
    NoteError();
    return std::nullopt;
  }
  struct stat status;
  if (!IsRegularOrNoted(fd, status)) {
    close(fd);
    return std::nullopt;
  }
  return InputFile{File(fd), static_cast<std::uint64_t>(status.st_size)};
}

bool NamesOpenFile(const char* path, const File& file) {
  struct stat named;
  struct stat opened;
  return stat(path, &named) == 0 && fstat(Fd(file), &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool SameFile(const File& a, const File& b) {
  struct stat a_status;
  struct stat b_status;
  return fstat(Fd(a), &a_status) == 0 && fstat(Fd(b), &b_status) == 0 &&
         a_status.st_dev == b_status.st_dev &&
         a_status.st_ino == b_status.st_ino;
}

std::optional<Folder> OpenFolderOf(std::string_view path) {
  const std::size_t folder_length = FolderPrefixLength(path);
  const std::string folder =
      folder_length == 0 ? "." : std::string(path.substr(0, folder_length));
  const int fd = open(folder.c_str(), kFolderFlags);
  if (fd == -1) {
    NoteError();
    return std::nullopt;
  }
  return Folder(File(fd));
}

bool ReadExact(const File& file, void* buffer, std::size_t size) {
  const ssize_t moved =
      TransferExact(Fd(file), static_cast<char*>(buffer), size, read);
  if (moved < 0) NoteError();
  if (moved == 0) NoteReason(kEndedEarlyReason);
  return moved > 0;
}

bool WriteExact(const File& file, const void* buffer, std::size_t size) {
  const ssize_t moved =
      TransferExact(Fd(file), static_cast<const char*>(buffer), size, write);
  if (moved < 0) NoteError();
  if (moved == 0) NoteReason(kTookNothingReason);
  return moved > 0;
}

bool IsAtEnd(const File& file) {
  char byte;
  ssize_t moved;
  do {
    moved = read(Fd(file), &byte, 1);
  } while (moved < 0 && errno == EINTR);
  if (moved < 0) NoteError();
  if (moved > 0) NoteReason(kHoldsMoreReason);
  return moved == 0;
}

std::optional<std::size_t> ReadAt(const File& file, std::uint64_t offset,
                                  void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t moved = pread(Fd(file), static_cast<char*>(buffer) + done,
                                size - done, static_cast<off_t>(offset + done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) {
      NoteError();
      return std::nullopt;
    }
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return done;
}

std::optional<std::uint64_t> MeasureFile(const File& file) {
  struct stat status;
  if (fstat(Fd(file), &status) != 0) {
    NoteError();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool File::Close() {
  if (!open_) return true;
  open_ = false;
  if (!owned_ || close(handle_) == 0) return true;
  NoteError();
  return false;
}

void File::Drop() {
  if (open_ && owned_) close(handle_);
  open_ = false;
}

}  // namespace platform

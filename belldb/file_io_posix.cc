// The POSIX side of file_io.h.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>

#include "belldb/file_io.h"

namespace belldb {
namespace {

int Fd(FileHandle file) { return static_cast<int>(file); }

int StreamFd(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

bool IsRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The standard streams that were closed when the process started, by their
// numbers. They are open on the null device now, but what is written to
// them is lost all the same.
bool closed_at_start[3] = {};

// Fresh memory is faulted in a page at a time on first touch: a 4 KiB page
// costs about 2 us, a 2 MiB large page about as much as forty small ones.
// From a few hundred KiB on, large pages are cheaper even when the last one
// is mostly unused, and the unused part is at most one large page.
constexpr std::size_t kLargePageSize = std::size_t{2} << 20;
constexpr std::size_t kLargeBufferThreshold = kLargePageSize / 8;

// Moves `size` bytes with `transfer` (read or write), which may move fewer at
// a time: a single call is capped near 2 GiB, and may be interrupted.
template <typename Byte, typename Transfer>
bool TransferExact(FileHandle file, Byte* bytes, std::size_t size,
                   Transfer transfer) {
  while (size > 0) {
    const ssize_t moved = transfer(Fd(file), bytes, size);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    bytes += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return true;
}

}  // namespace

bool PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed_at_start[fd] = true;
    // open() takes the lowest free number, which is `fd` itself.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  return signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
         signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

std::optional<InputFile> OpenInputFile(const char* path) {
  // O_NONBLOCK keeps a FIFO from holding the open up until a writer comes;
  // it has no effect on the regular files that are accepted. O_NOCTTY keeps
  // a terminal named by mistake from becoming the program's own.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd == -1) return std::nullopt;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  return InputFile{fd, static_cast<std::uint64_t>(status.st_size)};
}

bool NamesOpenFile(const char* path, FileHandle file) {
  struct stat named;
  struct stat opened;
  return stat(path, &named) == 0 && fstat(Fd(file), &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool SameFile(FileHandle a, FileHandle b) {
  struct stat a_status;
  struct stat b_status;
  return fstat(Fd(a), &a_status) == 0 && fstat(Fd(b), &b_status) == 0 &&
         a_status.st_dev == b_status.st_dev &&
         a_status.st_ino == b_status.st_ino;
}

bool StreamGoesToFile(StandardStream stream, const char* path) {
  return IsRegularFile(StreamFd(stream)) &&
         NamesOpenFile(path, StreamFd(stream));
}

bool StreamGoesToFile(StandardStream stream, FileHandle file) {
  return IsRegularFile(StreamFd(stream)) && SameFile(StreamFd(stream), file);
}

std::optional<FileHandle> OpenDestination(const char* path) {
  // What is there is looked at before it is opened: opening a FIFO would
  // wait for a reader, and a device may act on being opened. It is looked
  // at again once open, in case it was replaced in between. O_NONBLOCK,
  // which keeps the open itself from waiting, is cleared again for the
  // writes. It is opened for writing only: a file that its owner may write
  // but not read is still one to convert into.
  struct stat status;
  if (stat(path, &status) == 0 && !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd == -1) return std::nullopt;
  if (!IsRegularFile(fd) || fcntl(fd, F_SETFL, 0) != 0) {
    close(fd);
    return std::nullopt;
  }
  return fd;
}

bool CutToEmpty(FileHandle file) {
  return ftruncate(Fd(file), 0) == 0 && MeasureFile(file) == 0u;
}

std::optional<FileHandle> CreateNewFile(const char* path, bool* exists) {
  // O_EXCL refuses whatever is there, and follows no symbolic link.
  const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd != -1) return fd;
  *exists = errno == EEXIST;
  return std::nullopt;
}

bool RemoveFile(const char* path) { return unlink(path) == 0; }

bool ReadExact(FileHandle file, void* buffer, std::size_t size) {
  return TransferExact(file, static_cast<char*>(buffer), size, read);
}

bool WriteExact(FileHandle file, const void* buffer, std::size_t size) {
  return TransferExact(file, static_cast<const char*>(buffer), size, write);
}

bool IsAtEnd(FileHandle file) {
  char byte;
  ssize_t moved;
  do {
    moved = read(Fd(file), &byte, 1);
  } while (moved < 0 && errno == EINTR);
  return moved == 0;
}

std::optional<std::uint64_t> MeasureFile(FileHandle file) {
  struct stat status;
  if (fstat(Fd(file), &status) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_size);
}

bool CloseFile(FileHandle file) { return close(Fd(file)) == 0; }

std::uint8_t* TakeBuffer(std::uint64_t size) {
  // Leaves room to round up to whole large pages without wrapping around.
  constexpr std::size_t kMaxSize =
      std::numeric_limits<std::size_t>::max() - kLargePageSize;
  if (std::cmp_greater(size, kMaxSize)) return nullptr;
  if (size < kLargeBufferThreshold) {
    return static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
  }
  const std::size_t whole_pages =
      (size + kLargePageSize - 1) / kLargePageSize * kLargePageSize;
  void* buffer = nullptr;
  if (posix_memalign(&buffer, kLargePageSize, whole_pages) != 0) {
    return nullptr;
  }
#ifdef MADV_HUGEPAGE
  madvise(buffer, whole_pages, MADV_HUGEPAGE);  // a refusal costs speed only
#endif
  return static_cast<std::uint8_t*>(buffer);
}

void ReleaseBuffer(std::uint8_t* buffer) { std::free(buffer); }

bool WriteToStandardStream(StandardStream stream, std::string_view text) {
  return !closed_at_start[StreamFd(stream)] &&
         WriteExact(StreamFd(stream), text.data(), text.size());
}

std::optional<FileHandle> StandardOutputForData() {
  if (closed_at_start[STDOUT_FILENO]) return std::nullopt;
  return STDOUT_FILENO;
}

bool IsTerminal(FileHandle file) { return isatty(Fd(file)) == 1; }

std::vector<std::string> ExpandWildcards(const std::string& name) {
  return {name};
}

std::optional<std::string> StoredName(std::string_view name) {
  return std::string(name);
}

std::size_t FolderPrefixLength(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace belldb

// The POSIX side of file_io.h.
#include <fcntl.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <iconv.h>
#endif
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/xattr.h>
#define TUNEPAK_HAS_XATTR 1
#else
#define TUNEPAK_HAS_XATTR 0
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>
#include <vector>

#include "belldb/encodings.h"
#include "belldb/file_io.h"
#include "belldb/pending_name.h"
#include "belldb/posix_acl.h"
#include "belldb/text.h"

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

// Why the last call that failed did so: the system's error, taken as its
// call failed, before anything else could change errno; or our own words.
int failed_error = 0;
std::string_view own_reason;

void NoteError(int error = errno) {
  failed_error = error;
  own_reason = {};
}

void NoteReason(std::string_view reason) { own_reason = reason; }

// Notes why a file of `mode` is refused, unless it is a regular file.
bool IsRegularOrNoted(mode_t mode) {
  if (S_ISREG(mode)) return true;
  NoteReason(S_ISDIR(mode)                    ? kIsFolderReason
             : S_ISFIFO(mode)                 ? kIsFifoReason
             : S_ISCHR(mode) || S_ISBLK(mode) ? kIsDeviceReason
             : S_ISSOCK(mode)                 ? kIsSocketReason
                                              : kNotRegularReason);
  return false;
}

// The status of `fd`, open on a regular file; false, with the reason noted,
// for anything else.
bool IsRegularOrNoted(int fd, struct stat& status) {
  if (fstat(fd, &status) != 0) {
    NoteError();
    return false;
  }
  return IsRegularOrNoted(status.st_mode);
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
// Returns 1 when all went, else what the call that stopped returned: 0 for
// the end of the file (or none taken), -1 for a failure, errno telling why.
template <typename Byte, typename Transfer>
ssize_t TransferExact(FileHandle file, Byte* bytes, std::size_t size,
                      Transfer transfer) {
  while (size > 0) {
    const ssize_t moved = transfer(Fd(file), bytes, size);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return moved;
    bytes += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return 1;
}

// Every signal whose default is to end the process, and that a program may
// catch (SIGINT, SIGTERM, SIGHUP, ..., the real-time ones), ends a run only
// once the pending file is removed, but these: the uncatchable ones, those
// of a crash (SIGSEGV, SIGABRT, ...), those that stop, go on or are ignored
// by default, and SIGPIPE and SIGXFSZ, which end no run: they are ignored,
// and the write that raised them fails.
constexpr int kSignalsLeftAlone[] = {
    SIGKILL, SIGSTOP, SIGSEGV, SIGBUS,   SIGFPE,  SIGILL,
    SIGABRT, SIGTRAP, SIGSYS,  SIGTSTP,  SIGTTIN, SIGTTOU,
    SIGCONT, SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ};

// The signals handled so, as PrepareProcess found them.
sigset_t clean_up_signals;

// The pending file: its folder, held open so that the file is found there
// even when the folder is renamed meanwhile, and its name in that folder,
// where the signal handler can reach them without taking memory.
int pending_folder = -1;
char pending_file_name[256];
volatile sig_atomic_t has_pending_file = 0;

// From now on the signals wait, until the process ends.
void HoldCleanUpSignals() {
  sigprocmask(SIG_BLOCK, &clean_up_signals, nullptr);
}

// The signals wait while it lives.
class SignalsHeld {
 public:
  SignalsHeld() { sigprocmask(SIG_BLOCK, &clean_up_signals, &before_); }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Removes the pending file, then lets the signal end the process as it
// would have: it is delivered again once the handler returns.
void RemovePendingFileAndEnd(int number) {
  if (has_pending_file) unlinkat(pending_folder, pending_file_name, 0);
  has_pending_file = 0;
  signal(number, SIG_DFL);
  raise(number);
}

// A folder is held for the names within it only: one that may be searched
// but not read still takes new files.
#ifdef O_PATH
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The last part of `path`, the name within its folder; "." when it has
// none, as "x/" has not.
std::string NameInFolder(std::string_view path) {
  const std::string_view name = path.substr(FolderPrefixLength(path));
  return name.empty() ? "." : std::string(name);
}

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
bool CopyExtendedAttributes(FileHandle model, FileHandle file, unsigned mode) {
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

std::string FailureReason() {
  if (!own_reason.empty()) return std::string(own_reason);
  if (failed_error == 0) return "no reason given";
  return SystemErrorText(static_cast<std::uint32_t>(failed_error));
}

std::string SystemErrorText(std::uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

bool PrepareProcess() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed_at_start[fd] = true;
    // open() takes the lowest free number, which is `fd` itself.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  // A pending file is removed however the run ends, but by SIGKILL.
  std::atexit([] { RemovePendingFile(); });
  sigemptyset(&clean_up_signals);
  for (int number = 1; number < NSIG; ++number) {
    if (std::find(std::begin(kSignalsLeftAlone), std::end(kSignalsLeftAlone),
                  number) != std::end(kSignalsLeftAlone)) {
      continue;
    }
    // A number that is no signal here, or one that the C library keeps for
    // itself, is refused; a signal that the process was started to ignore
    // stays ignored.
    struct sigaction action = {};
    if (sigaction(number, nullptr, &action) != 0 ||
        action.sa_handler == SIG_IGN) {
      continue;
    }
    action.sa_handler = RemovePendingFileAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(number, &action, nullptr) == 0) {
      sigaddset(&clean_up_signals, number);
    }
  }
  return signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
         signal(SIGPIPE, SIG_IGN) != SIG_ERR;
}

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

std::optional<FileHandle> OpenFolderOf(std::string_view path) {
  const std::size_t folder_length = FolderPrefixLength(path);
  const std::string folder =
      folder_length == 0 ? "." : std::string(path.substr(0, folder_length));
  const int fd = open(folder.c_str(), kFolderFlags);
  if (fd == -1) {
    NoteError();
    return std::nullopt;
  }
  return fd;
}

std::optional<Destination> OpenDestination(const char* path) {
  // The folder is opened once, here, and the file looked for within it: a
  // link on the way that is made to lead elsewhere later changes nothing of
  // where the run's checks, its file and its renaming go.
  std::string target = FollowLinks(path);
  const std::optional<FileHandle> folder = OpenFolderOf(target);
  if (!folder) return std::nullopt;
  Destination destination{std::move(target), *folder, std::nullopt};
  const std::string name = NameInFolder(destination.path);
  // What is there is looked at before it is opened: opening a FIFO would
  // wait for a reader, and a device may act on being opened. It is looked
  // at again once open, in case it was replaced in between. O_NONBLOCK,
  // which keeps the open itself from waiting, is cleared again for the
  // writes. It is opened for writing only: a file that its owner may write
  // but not read is still one to convert into.
  const auto refuse = [&destination] {
    close(Fd(destination.folder));
    return std::nullopt;
  };
  struct stat status;
  struct stat through_links;
  if (fstatat(*folder, name.c_str(), &status, 0) != 0) {
    // Nothing there yet, not even through the links (a link that does not
    // say where its file is, as one in /proc to a deleted file, would lead
    // to a file all the same). A link that goes round in circles is
    // refused.
    const int error = errno;
    if (error == ENOENT && stat(path, &through_links) != 0 && errno == ENOENT) {
      return destination;
    }
    NoteError(error);
    return refuse();
  }
  if (!IsRegularOrNoted(status.st_mode)) return refuse();
  // The name found is opened as it is, so that the file open is the one
  // that the name stands for now: were it made a link meanwhile, a link
  // elsewhere would be followed.
  const int fd = openat(*folder, name.c_str(),
                        O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd == -1) {
    NoteError();
    return refuse();
  }
  const bool regular = IsRegularOrNoted(fd, status);
  if (!regular || fcntl(fd, F_SETFL, 0) != 0) {
    if (regular) NoteError();
    close(fd);
    return refuse();
  }
  destination.existing = fd;
  return destination;
}

bool DestinationNames(const Destination& destination, FileHandle file) {
  struct stat named;
  struct stat opened;
  return fstatat(Fd(destination.folder), NameInFolder(destination.path).c_str(),
                 &named, 0) == 0 &&
         fstat(Fd(file), &opened) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

bool MayReplace(const Destination& destination, FileHandle file) {
  // A file of no name has just been replaced by another run, which this
  // one may replace in turn.
  struct stat status;
  if (fstat(Fd(file), &status) != 0 || status.st_nlink > 1) return false;
  // In a sticky folder only the owner of the file or of the folder, or
  // root, may rename onto the file's name.
  struct stat folder_status;
  if (fstat(Fd(destination.folder), &folder_status) != 0) return false;
  const uid_t user = geteuid();
  return (folder_status.st_mode & S_ISVTX) == 0 || user == 0 ||
         user == status.st_uid || user == folder_status.st_uid;
}

bool CopyPermissions(FileHandle model, FileHandle file) {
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

bool CutToEmpty(FileHandle file) {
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

std::optional<FileHandle> CreatePendingFile(FileHandle folder,
                                            std::string_view path,
                                            unsigned mode,
                                            bool* folder_refuses) {
  *folder_refuses = false;
  const std::size_t folder_length = FolderPrefixLength(path);
  const int folder_fd = Fd(folder);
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
      return fd;
    }
    NoteError();
    if (errno == EEXIST) continue;
    *folder_refuses = errno == EACCES || errno == EPERM;
    break;
  }
  return std::nullopt;
}

bool ReplaceWithPendingFile(std::string_view path,
                            std::optional<FileHandle> replaced) {
  HoldCleanUpSignals();
  const std::string name = NameInFolder(path);
  const bool moved = renameat(pending_folder, pending_file_name, pending_folder,
                              name.c_str()) == 0;
  if (!moved) NoteError();
  if (replaced) close(Fd(*replaced));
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

bool LockForWriting(FileHandle file, bool readers_stop,
                    const std::function<void(LockHolder)>& waiting) {
  // The lock is asked for without waiting, and the lock in the way looked
  // at: a wait in the system's call would wait for readers too, also those
  // that come while it waits. So the wait is a poll, at first often, then
  // every 50 ms.
  const auto started = std::chrono::steady_clock::now();
  bool told = false;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // from the start, to the end however far
    if (fcntl(Fd(file), F_SETLK, &whole) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EACCES && errno != EAGAIN) {
      NoteError();
      return false;
    }
    if (fcntl(Fd(file), F_GETLK, &whole) != 0) {
      NoteError();
      return false;
    }
    if (whole.l_type == F_UNLCK) continue;  // let go of in between
    const LockHolder holder =
        whole.l_type == F_RDLCK ? LockHolder::kReader : LockHolder::kWriter;
    if (holder == LockHolder::kReader && !readers_stop) return true;
    if (!told &&
        std::chrono::steady_clock::now() - started >= std::chrono::seconds(1)) {
      told = true;
      waiting(holder);
    }
    const timespec pause_time{0, static_cast<long>(pause.count()) * 1000000};
    nanosleep(&pause_time, nullptr);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

bool ReadExact(FileHandle file, void* buffer, std::size_t size) {
  const ssize_t moved =
      TransferExact(file, static_cast<char*>(buffer), size, read);
  if (moved < 0) NoteError();
  if (moved == 0) NoteReason(kEndedEarlyReason);
  return moved > 0;
}

bool WriteExact(FileHandle file, const void* buffer, std::size_t size) {
  const ssize_t moved =
      TransferExact(file, static_cast<const char*>(buffer), size, write);
  if (moved < 0) NoteError();
  if (moved == 0) NoteReason(kTookNothingReason);
  return moved > 0;
}

bool IsAtEnd(FileHandle file) {
  char byte;
  ssize_t moved;
  do {
    moved = read(Fd(file), &byte, 1);
  } while (moved < 0 && errno == EINTR);
  if (moved < 0) NoteError();
  if (moved > 0) NoteReason(kHoldsMoreReason);
  return moved == 0;
}

std::optional<std::size_t> ReadAt(FileHandle file, std::uint64_t offset,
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

bool StillMeasures(FileHandle file, std::uint64_t length) {
  const std::optional<std::uint64_t> measured = MeasureFile(file);
  if (measured && *measured != length) {
    NoteReason(*measured < length ? kShrankReason : kHoldsMoreReason);
  }
  return measured == length;
}

std::optional<std::uint64_t> MeasureFile(FileHandle file) {
  struct stat status;
  if (fstat(Fd(file), &status) != 0) {
    NoteError();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(status.st_size);
}

bool CloseFile(FileHandle file) {
  if (close(Fd(file)) == 0) return true;
  NoteError();
  return false;
}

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
         TransferExact(StreamFd(stream), text.data(), text.size(), write) > 0;
}

bool StandardStreamsShareAPlace() {
  struct stat output;
  struct stat error;
  return !closed_at_start[STDOUT_FILENO] && !closed_at_start[STDERR_FILENO] &&
         fstat(STDOUT_FILENO, &output) == 0 &&
         fstat(STDERR_FILENO, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

std::optional<FileHandle> StandardOutputForData() {
  if (closed_at_start[STDOUT_FILENO]) return std::nullopt;
  return STDOUT_FILENO;
}

bool IsTerminal(FileHandle file) { return isatty(Fd(file)) == 1; }

std::vector<FoundFile> ExpandWildcards(const std::string& name) {
  return {{name, name}};
}

std::optional<std::string> StoredName(std::string_view name) {
  return std::string(name);
}

void SetRedirectedText(RedirectedText) {}

#ifndef __EMSCRIPTEN__
namespace {

iconv_t IconvOf(TextConverter converter) {
  return reinterpret_cast<iconv_t>(converter);
}

// `converter` as a TextConverter, closed as the process ends, by whichever
// way it ends.
TextConverter KeptOpen(iconv_t converter) {
  struct OpenConverters {
    std::vector<iconv_t> all;
    ~OpenConverters() {
      for (const iconv_t open : all) iconv_close(open);
    }
  };
  static OpenConverters open_converters;
  open_converters.all.push_back(converter);
  return reinterpret_cast<TextConverter>(converter);
}

// Converts the `*in_left` bytes at `*in`, appending to `utf8`: 0 when all
// went, else iconv's error (EILSEQ, EINVAL), with `*in` where it stopped.
int ConvertRun(iconv_t converter, char** in, std::size_t* in_left,
               std::string& utf8) {
  while (*in_left > 0) {
    // Room for the rest at four bytes a byte, which is more than any
    // encoding needs; if it is not, iconv says so and goes on.
    const std::size_t written = utf8.size();
    const std::size_t room = *in_left * 4 + 16;
    utf8.resize(written + room);
    char* out = utf8.data() + written;
    std::size_t out_left = room;
    const std::size_t converted =
        iconv(converter, in, in_left, &out, &out_left);
    const int error = errno;
    // Some converters count their room wrongly for bytes that they do not
    // know (musl's EUC-KR leaves more room than it had): what they gave is
    // then taken as no character.
    if (out_left > room) {
      utf8.resize(written);
      return EILSEQ;
    }
    utf8.resize(utf8.size() - out_left);
    if (converted != static_cast<std::size_t>(-1)) return 0;
    if (error != E2BIG) return error;
  }
  return 0;
}

// A character at a time, each checked: glibc's converters from UTF-8 and
// UCS-4 pass on what is no character (beyond U+10FFFF, say) as if it were
// UTF-8, and its bytes must be told as bytes instead.
Conversion ConvertCharacters(iconv_t converter,
                             std::span<const std::uint8_t> bytes,
                             std::string& utf8) {
  constexpr std::size_t kLongestCharacter = 16;
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    std::string character;
    std::size_t length = 1;
    for (;; ++length) {
      if (taken + length > bytes.size()) return {taken, false};  // cut short
      character.clear();
      // iconv takes a pointer to char that it does not write through.
      char* in = const_cast<char*>(
          reinterpret_cast<const char*>(bytes.data() + taken));
      std::size_t in_left = length;
      const int error = ConvertRun(converter, &in, &in_left, character);
      if (error == 0) break;
      if (error != EINVAL || length == kLongestCharacter) return {taken, true};
    }
    if (!IsUtf8(character)) return {taken, true};
    utf8 += character;
    taken += length;
  }
  return {taken, false};
}

// Converts the `*in_left` bytes of UTF-8 at `*in`, or with no `in` writes
// the shift back to the initial state, appending to `bytes`, each run given
// room at four bytes a byte; when that is not enough, iconv says so and goes
// on. False when a character has no bytes in the encoding.
bool EncodeRun(iconv_t encoder, char** in, std::size_t* in_left,
               std::string& bytes) {
  for (;;) {
    const std::size_t written = bytes.size();
    const std::size_t room = (in ? *in_left : 0) * 4 + 16;
    bytes.resize(written + room);
    char* out = bytes.data() + written;
    std::size_t out_left = room;
    const std::size_t result = iconv(encoder, in, in_left, &out, &out_left);
    const int error = errno;
    if (out_left > room) {  // as in ConvertRun
      bytes.resize(written);
      return false;
    }
    bytes.resize(bytes.size() - out_left);
    if (result != static_cast<std::size_t>(-1)) return true;
    if (error != E2BIG) return false;
  }
}

}  // namespace

std::optional<TextConverter> OpenTextConverter(const std::string& encoding,
                                               bool* unknown) {
  const iconv_t converter = iconv_open("UTF-8", encoding.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // glibc says EINVAL also when memory or files run out as it loads the
    // converter: the name is unknown only where one for CP1252 loads (which
    // is no proof, as a smaller converter may load where another cannot).
    *unknown = errno == EINVAL;
    const iconv_t probe = *unknown ? iconv_open("UTF-8", "CP1252")
                                   : reinterpret_cast<iconv_t>(-1);
    if (probe == reinterpret_cast<iconv_t>(-1)) {
      *unknown = false;
    } else {
      iconv_close(probe);
    }
    return std::nullopt;
  }
  return KeptOpen(converter);
}

Conversion ConvertToUtf8(TextConverter converter,
                         std::span<const std::uint8_t> bytes, std::string& utf8,
                         bool shifts) {
  const std::size_t written = utf8.size();
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t in_left = bytes.size();
  const int error = ConvertRun(IconvOf(converter), &in, &in_left, utf8);
  if (shifts) {  // as iconv tells it (see the header)
    if (IsUtf8(std::string_view(utf8).substr(written))) {
      return {bytes.size() - in_left, error != 0 && error != EINVAL};
    }
    utf8.resize(written);
    return {0, true};
  }
  // Some converters take the bytes of a code that they lack before they
  // tell it (glibc's CP949 does): where a fault is told, it is found again
  // a character at a time. So is output that is no UTF-8, which only
  // converters without a state give.
  if (error != EILSEQ && IsUtf8(std::string_view(utf8).substr(written))) {
    // EINVAL: a character cut short by the end.
    return {bytes.size() - in_left, error != 0 && error != EINVAL};
  }
  utf8.resize(written);
  iconv(IconvOf(converter), nullptr, nullptr, nullptr, nullptr);
  return ConvertCharacters(IconvOf(converter), bytes, utf8);
}

void FlushTextConverter(TextConverter converter, std::string& utf8) {
  std::array<char, 64> held;
  char* out = held.data();
  std::size_t out_left = held.size();
  iconv(IconvOf(converter), nullptr, nullptr, &out, &out_left);
  utf8.append(held.data(), held.size() - std::min(out_left, held.size()));
}

std::optional<std::string> ConvertFromUtf8(const std::string& encoding,
                                           std::string_view utf8) {
  const iconv_t converter = iconv_open(encoding.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string converted;
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  // The characters, then the shift back to the initial state that some
  // encodings end in (ISO-2022-JP does).
  const bool whole = EncodeRun(converter, &in, &in_left, converted) &&
                     EncodeRun(converter, nullptr, nullptr, converted);
  iconv_close(converter);
  if (!whole) return std::nullopt;
  return converted;
}

std::optional<TextConverter> OpenTextEncoder(const std::string& encoding) {
  const iconv_t encoder = iconv_open(encoding.c_str(), "UTF-8");
  if (encoder == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  return KeptOpen(encoder);
}

bool EncodeText(TextConverter encoder, std::string_view utf8,
                std::string& bytes) {
  const std::size_t written = bytes.size();
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  if (EncodeRun(IconvOf(encoder), &in, &in_left, bytes)) return true;
  bytes.resize(written);
  return false;
}

void EndEncodedText(TextConverter encoder, std::string& bytes) {
  const std::size_t written = bytes.size();
  if (!EncodeRun(IconvOf(encoder), nullptr, nullptr, bytes)) {
    bytes.resize(written);
    iconv(IconvOf(encoder), nullptr, nullptr, nullptr, nullptr);
  }
}

#else  // __EMSCRIPTEN__

// In a browser page the browser's own decoders, those of the Encoding
// Standard, stand in for iconv: the small C library's converters have
// other tables than glibc's and Windows', and lose bytes. A converter is
// the number of a decoder that the module keeps; the encodings go by the
// names that iconv gives them.
namespace {

// The page's encodings, decoded by the browser's TextDecoder.
using BrowserEncoding = OfferedEncoding;
constexpr const auto& kBrowserEncodings = kOfferedEncodings;

// The encoding called `encoding`, case aside, or none.
const BrowserEncoding* BrowserEncodingNamed(const std::string& encoding) {
  std::string name;
  for (const char c : encoding) {
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const BrowserEncoding& known : kBrowserEncodings) {
    if (known.name == name) return &known;
  }
  return nullptr;
}

// A byte order mark is decoded as the character that it is, as iconv does:
// else each piece that begins with one would lose it.
EM_JS(int, OpenBrowserDecoder, (const char* label), {
  Module.textDecoders = Module.textDecoders || [];
  Module.textDecoders.push(
      new TextDecoder(UTF8ToString(label), {fatal : true, ignoreBOM : true}));
  return Module.textDecoders.length - 1;
});

// Decodes the whole characters at the front of the `size` bytes at `bytes`
// into UTF-8 at `out`, which has room for four bytes a byte and four more,
// and returns its length. `*taken` gets the bytes decoded, and `*fault`
// whether a byte that begins no character stopped it, rather than the end.
EM_JS(int, DecodeInBrowser,
      (int decoder, const unsigned char* bytes, int size, char* out, int* taken,
       int* fault),
      {
        const decode = Module.textDecoders[decoder];
        const input = HEAPU8.subarray(bytes, bytes + size);
        let text;
        let at = 0;
        let stopped = false;
        try {
          text = decode.decode(input);
          at = size;
        } catch (e) {
          // A character at a time: the shortest run of bytes that decodes.
          // Where the bytes end first, the character may go on in the next
          // piece.
          text = "";
          while (at < size) {
            let length = 1;
            for (; length <= 4 && at + length <= size; ++length) {
              try {
                text += decode.decode(input.subarray(at, at + length));
                break;
              } catch (e) {
                // not yet a character
              }
            }
            if (length > 4 || at + length > size) {
              stopped = length > 4;
              break;
            }
            at += length;
          }
        }
        const encoded = new TextEncoder().encode(text);
        HEAPU8.set(encoded, out);
        HEAP32[taken >> 2] = at;
        HEAP32[fault >> 2] = stopped ? 1 : 0;
        return encoded.length;
      });

}  // namespace

std::optional<TextConverter> OpenTextConverter(const std::string& encoding,
                                               bool* unknown) {
  *unknown = true;
  const BrowserEncoding* known = BrowserEncodingNamed(encoding);
  if (!known) return std::nullopt;
  return static_cast<TextConverter>(
      OpenBrowserDecoder(std::string(known->label).c_str()));
}

Conversion ConvertToUtf8(TextConverter converter,
                         std::span<const std::uint8_t> bytes, std::string& utf8,
                         bool /*shifts*/) {  // none of the page's encodings
  const std::size_t written = utf8.size();
  utf8.resize(written + bytes.size() * 4 + 4);
  int taken = 0;
  int fault = 0;
  const int length = DecodeInBrowser(static_cast<int>(converter), bytes.data(),
                                     static_cast<int>(bytes.size()),
                                     utf8.data() + written, &taken, &fault);
  utf8.resize(written + static_cast<std::size_t>(length));
  return {static_cast<std::size_t>(taken), fault != 0};
}

void FlushTextConverter(TextConverter, std::string&) {}

// The browser encodes into UTF-8 alone; the other encodings are looked up
// among the characters that they decode (see EncodedText).
std::optional<std::string> ConvertFromUtf8(const std::string& encoding,
                                           std::string_view utf8) {
  const BrowserEncoding* known = BrowserEncodingNamed(encoding);
  if (!known || known->label != "utf-8") return std::nullopt;
  return std::string(utf8);
}

// None of the page's encodings shifts between sets of characters, so what
// they are written in needs no state: the encoder is the encoding's name.
std::optional<TextConverter> OpenTextEncoder(const std::string& encoding) {
  const BrowserEncoding* known = BrowserEncodingNamed(encoding);
  if (!known) return std::nullopt;
  return static_cast<TextConverter>(known - kBrowserEncodings);
}

bool EncodeText(TextConverter encoder, std::string_view utf8,
                std::string& bytes) {
  const std::optional<std::string> converted =
      ConvertFromUtf8(std::string(kBrowserEncodings[encoder].name), utf8);
  if (!converted) return false;
  bytes += *converted;
  return true;
}

void EndEncodedText(TextConverter, std::string&) {}

#endif  // __EMSCRIPTEN__

std::size_t FolderPrefixLength(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace belldb

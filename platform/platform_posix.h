// What the platform's POSIX files share: the reason a call failed, moving
// bytes, and how the pending file and the signals meet.
#ifndef TUNEPAK_PLATFORM_PLATFORM_POSIX_H_
#define TUNEPAK_PLATFORM_PLATFORM_POSIX_H_

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/reasons.h"

namespace platform {

inline int Fd(const File& file) { return file.native(); }

// Notes why the call that is failing does so, for FailureReason: the
// system's error, taken before anything else could change errno.
void NoteError(int error = errno);

// Notes why a file of `mode` is refused, unless it is a regular file.
bool IsRegularOrNoted(mode_t mode);

// The status of `fd`, open on a regular file; false, with the reason noted,
// for anything else.
bool IsRegularOrNoted(int fd, struct stat& status);

// Moves `size` bytes with `transfer` (read or write), which may move fewer at
// a time: a single call is capped near 2 GiB, and may be interrupted.
// Returns 1 when all went, else what the call that stopped returned: 0 for
// the end of the file (or none taken), -1 for a failure, errno telling why.
template <typename Byte, typename Transfer>
ssize_t TransferExact(int fd, Byte* bytes, std::size_t size,
                      Transfer transfer) {
  while (size > 0) {
    const ssize_t moved = transfer(fd, bytes, size);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return moved;
    bytes += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return 1;
}

// The last part of `path`, the name within its folder; "." when it has
// none, as "x/" has not.
std::string NameInFolder(std::string_view path);

// Opens the standard streams that were closed when the process started on
// the null device (see PrepareProcess); false when that cannot be done.
bool OpenClosedStreamsOnNull();

// From now on the signals that remove the pending file wait, until the
// process ends.
void HoldCleanUpSignals();

// Those signals wait while it lives.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// RemovePendingFile for a signal handler, which it may call: it takes no
// memory and waits for nothing.
void RemovePendingFileInHandler();

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_PLATFORM_POSIX_H_

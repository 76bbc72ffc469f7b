// The lock that keeps two runs from writing one file at once, on POSIX:
// fcntl's record lock over the whole file, waited for by polling.
#include <fcntl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>

#include "platform/lock.h"
#include "platform/platform_posix.h"

namespace platform {

bool LockForWriting(const File& file, bool readers_stop,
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

}  // namespace platform

// The lock that keeps two runs from writing one file at once, on Windows:
// LockFileEx over the whole file, asked for again until it is had.
#include <functional>

#include "platform/lock.h"
#include "platform/platform_win32.h"

namespace platform {

bool LockForWriting(const File& file, bool,
                    const std::function<void(LockHolder)>& waiting) {
  // Windows does not tell who holds a lock in the way: a lock that fails
  // is asked for again, every 50 ms.
  const ULONGLONG started = GetTickCount64();
  bool told = false;
  for (;;) {
    OVERLAPPED from_start = {};
    if (LockFileEx(Handle(file),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &from_start)) {
      return true;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
      NoteError();
      return false;
    }
    if (!told && GetTickCount64() - started >= 1000) {
      told = true;
      waiting(LockHolder::kWriter);
    }
    Sleep(50);
  }
}

}  // namespace platform

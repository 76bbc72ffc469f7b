// The lock that keeps two runs from writing one file at once, and tells who
// holds it when a run has to wait.
#ifndef TUNEPAK_PLATFORM_LOCK_H_
#define TUNEPAK_PLATFORM_LOCK_H_

#include <functional>

#include "platform/files.h"

namespace platform {

// Who holds a lock on a file that a run is about to write.
enum class LockHolder { kWriter, kReader };

// Waits until this process alone may write `file`, among those that lock
// it too: a file written in place by two runs at once would hold a mix of
// both. With `readers_stop`, a reader's lock is waited for as well, as a
// file written in place must; without, a file that only readers hold is
// left unlocked and this returns at once (replacing a file changes nothing
// of what its readers see). `waiting` is called once when the wait has
// lasted a second, with who holds the lock then. The lock goes with the
// file's closing.
bool LockForWriting(const File& file, bool readers_stop,
                    const std::function<void(LockHolder)>& waiting);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_LOCK_H_

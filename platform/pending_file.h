// The file written beside the output and brought in under its name in one
// step, and the process readied so that any other end of the run removes it.
#ifndef TUNEPAK_PLATFORM_PENDING_FILE_H_
#define TUNEPAK_PLATFORM_PENDING_FILE_H_

#include <optional>
#include <string_view>

#include "platform/files.h"

namespace platform {

// Readies the process for the run. On POSIX, a standard stream that was
// closed is opened on the null device, so that no file we open can take its
// place and receive our messages (what is written to it still counts as
// lost); and a write that the file-size limit stops, or one into a pipe that
// nobody reads any more, fails instead of ending the process. On every
// system, the end of the process removes a pending file (see
// CreatePendingFile) first. Returns false when that cannot be done.
bool PrepareProcess();

// A file of the run's own, written in `folder` (the one that `path` names,
// opened by OpenFolderOf, which stays open until the file is brought in or
// removed) and brought in under `path`'s name only once it is whole, so that
// the name holds its old bytes, or nothing, until then. Its name starts with a
// dot and the name it is for (".song.cvd.k3x9q2"). Until it is brought in, it
// is removed by any end of the process but SIGKILL or a crash: a failure, or a
// signal that ends a process, as SIGINT, SIGTERM and SIGHUP do (on Windows,
// Ctrl+C and the console's closing), which then ends the process as it would
// have, once PrepareProcess has run. New files get `mode` under the umask on
// POSIX. One at a time.
//
// On failure, `*folder_refuses` tells whether the folder did not let us
// create a file there.
std::optional<File> CreatePendingFile(const Folder& folder,
                                      std::string_view path, unsigned mode,
                                      bool* folder_refuses);

// Brings the pending file, closed by now, in under `path`'s name in its
// folder (even if the folder was renamed meanwhile), in one step: in place
// of what is there, or only where nothing is (then `*exists` tells whether
// that was why it failed). From then on, those signals wait until the
// process ends, so that a run they end never has replaced a file. On
// failure the pending file is still there, to be removed by
// RemovePendingFile or by the end of the process.
//
// `replaced`, the file there, open (and locked as the caller saw fit, see
// LockForWriting), is closed once it is replaced. (Windows cannot replace a
// file that is open, and one written in place there makes the replacing
// fail instead.)
bool ReplaceWithPendingFile(std::string_view path,
                            std::optional<File> replaced);
bool MovePendingFileToNew(std::string_view path, bool* exists);

// Removes the pending file, if there is one; false when it cannot be.
bool RemovePendingFile();

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_PENDING_FILE_H_

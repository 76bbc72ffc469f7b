// The pending file on Windows: written beside the output, brought in under
// its name in one step, and removed by any other end of the run, Ctrl+C too.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pending_file.h"
#include "platform/pending_name.h"
#include "platform/platform_win32.h"

namespace platform {
namespace {

// The pending file's name. The Ctrl+C handler runs in a thread of its own:
// the lock keeps it from removing the file while the file is being made or
// brought in under its name.
CRITICAL_SECTION pending_lock;
std::wstring pending_path;
bool has_pending_file = false;

// Removes the pending file and ends the process as a Ctrl+C ends a
// console program, with STATUS_CONTROL_C_EXIT (which Wine does not give
// when left to itself).
BOOL WINAPI RemovePendingFileOnCtrl(DWORD) {
  EnterCriticalSection(&pending_lock);
  if (has_pending_file) DeleteFileW(pending_path.c_str());
  has_pending_file = false;
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Brings the pending file in under `path`, in place of what is there or
// only where nothing is. MoveFileExW replaces in one step; ReplaceFileW,
// which would keep more of the old file, removes it first and can then
// fail, leaving no file under the name. A file that another process holds
// open cannot be replaced until it is closed: that is tried again for half
// a second. The lock is kept from then on: the Ctrl+C handler waits until
// the process ends, so that a run it ends never has replaced a file.
bool MovePendingFile(std::string_view path, bool replace) {
  EnterCriticalSection(&pending_lock);
  const std::wstring target = WideFromUtf8(path);
  const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
  bool moved = MoveFileExW(pending_path.c_str(), target.c_str(), flags) != 0;
  for (int attempt = 0; !moved && attempt < 50; ++attempt) {
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
      break;
    }
    Sleep(10);
    moved = MoveFileExW(pending_path.c_str(), target.c_str(), flags) != 0;
  }
  if (moved) has_pending_file = false;
  if (!moved) NoteError();
  return moved;
}

}  // namespace

// A handle is never numbered like a descriptor, so a closed standard stream
// cannot be taken over by a file of ours; and Windows has no file-size
// signal. Ctrl+C is handled from the start, so that it ends every run
// alike: Wine, left to itself, would end the process with status 0.
bool PrepareProcess() {
  InitializeCriticalSection(&pending_lock);
  std::atexit([] { RemovePendingFile(); });
  SetConsoleCtrlHandler(RemovePendingFileOnCtrl, TRUE);  // needs a console
  return true;
}

std::optional<File> CreatePendingFile(const Folder&, std::string_view path,
                                      unsigned, bool* folder_refuses) {
  *folder_refuses = false;
  std::uint64_t seed =
      static_cast<std::uint64_t>(GetCurrentProcessId()) << 32 ^ GetTickCount();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = PendingName(path, &seed);
    const std::wstring wide = WideFromUtf8(candidate);
    // The name is known to the Ctrl+C handler as the file comes to be.
    EnterCriticalSection(&pending_lock);
    const HANDLE file =
        CreateFileW(wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE) {
      pending_path = wide;
      has_pending_file = true;
    }
    LeaveCriticalSection(&pending_lock);
    if (file != INVALID_HANDLE_VALUE) {
      if (IsDiskFileOrNoted(file)) return File(file);
      CloseHandle(file);
      RemovePendingFile();
      return std::nullopt;
    }
    NoteError(error);
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
    *folder_refuses = error == ERROR_ACCESS_DENIED;
    return std::nullopt;
  }
  return std::nullopt;
}

bool ReplaceWithPendingFile(std::string_view path,
                            std::optional<File> replaced) {
  replaced.reset();
  return MovePendingFile(path, true);
}

bool MovePendingFileToNew(std::string_view path, bool* exists) {
  const bool moved = MovePendingFile(path, false);
  *exists = !moved && (GetLastError() == ERROR_ALREADY_EXISTS ||
                       GetLastError() == ERROR_FILE_EXISTS);
  return moved;
}

bool RemovePendingFile() {
  // The Ctrl+C handler waits until the file is gone and known to be.
  EnterCriticalSection(&pending_lock);
  const bool removed = !has_pending_file || DeleteFileW(pending_path.c_str());
  has_pending_file = false;
  LeaveCriticalSection(&pending_lock);
  return removed;
}

}  // namespace platform

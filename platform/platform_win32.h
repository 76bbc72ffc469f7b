// What the platform's Windows files share: handles, the reason a call
// failed, moving bytes, devices, and the ANSI code page.
//
// Files are opened by their UTF-16 names, through the wide functions only,
// so that no code page ever changes a name; their handles never translate
// line ends.
#ifndef TUNEPAK_PLATFORM_PLATFORM_WIN32_H_
#define TUNEPAK_PLATFORM_PLATFORM_WIN32_H_

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/reasons.h"
#include "platform/utf16.h"

namespace platform {

inline HANDLE Handle(const File& file) { return file.native(); }

// Others may go on reading, writing or renaming our files, as on POSIX.
inline constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One call to ReadFile or WriteFile moves at most a DWORD's worth.
inline constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Notes why the call that is failing does so, for FailureReason: the
// system's error, taken as its call failed.
void NoteError(DWORD error = GetLastError());

// A disk file, or false with the reason noted.
bool IsDiskFileOrNoted(HANDLE file);

// Notes why `path` did not open, as CreateFileW has just failed on it. A
// folder does not open as a file, and Windows says only that access is
// denied.
void NoteOpenError(const std::wstring& path);

// How a transfer ended: all moved, the end of the file (or nothing taken),
// or a failure, GetLastError telling why.
enum class Transfer { kWhole, kNone, kFailed };

// Moves `size` bytes with `transfer` (ReadFile or WriteFile), a piece at a
// time.
template <typename Byte, typename Move>
Transfer TransferExact(HANDLE file, Byte* bytes, std::size_t size,
                       Move transfer) {
  while (size > 0) {
    DWORD moved = 0;
    const auto asked = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (!transfer(file, bytes, asked, &moved, nullptr)) {
      return Transfer::kFailed;
    }
    if (moved == 0) return Transfer::kNone;
    bytes += moved;
    size -= moved;
  }
  return Transfer::kWhole;
}

// True when `path` names a device (PRN, "sub\\lpt1.cvd", ...), which can
// be missing as a file is: a printer that is not there does not open. The
// system's full form of such a name is the device's, "\\\\.\\PRN".
bool IsDeviceName(const char* path);

// `wide` in the system's ANSI code page. A character that has no form of its
// own there becomes the default character "?", never a look-alike ("z" for
// "ｚ", "/" for "／"); `*used_default`, when asked, tells whether any did.
std::string AnsiFromWide(std::wstring_view wide, bool* used_default = nullptr);

// `ansi`, text in the system's ANSI code page, in UTF-16; empty when it is
// not text of the code page.
std::wstring WideFromAnsi(std::string_view ansi);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_PLATFORM_WIN32_H_

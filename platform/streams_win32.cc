// The standard streams on Windows: text shown on the console as it is, or
// redirected in the code page that a console program uses, and data as it is.
#include "platform/platform_win32.h"
#include "platform/streams.h"
// After windows.h, which they build on.
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
namespace {

// A disk file, as against a console, a pipe or a device such as NUL or COM1,
// which open by name in every folder and with any extension ("sub\nul.cvd").
bool IsDiskFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// The handle of a standard stream: null or invalid when the process has
// none.
HANDLE StreamHandle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                        : STD_ERROR_HANDLE);
}

// How redirected standard output takes text, as SetRedirectedText set it.
RedirectedText redirected_text = RedirectedText::kAnsi;

}  // namespace

bool StreamGoesToFile(StandardStream stream, const char* path) {
  const HANDLE opened = StreamHandle(stream);
  return IsDiskFile(opened) && NamesOpenFile(path, File::Borrowed(opened));
}

bool StreamGoesToFile(StandardStream stream, const File& file) {
  const HANDLE opened = StreamHandle(stream);
  return IsDiskFile(opened) && SameFile(File::Borrowed(opened), file);
}

void SetRedirectedText(RedirectedText form) { redirected_text = form; }

bool WriteToStandardStream(StandardStream stream, std::string_view text) {
  const HANDLE out = StreamHandle(stream);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
  const std::wstring wide = WideFromUtf8(text);
  DWORD mode;
  if (GetConsoleMode(out, &mode)) {
    // A piece at a time: older consoles take at most 64 KiB in one call. A
    // surrogate pair stays in one piece.
    constexpr std::size_t kMaxPiece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
      auto asked = static_cast<DWORD>(std::min(wide.size() - at, kMaxPiece));
      if (at + asked < wide.size() && IsHighSurrogate(wide[at + asked - 1])) {
        --asked;
      }
      DWORD written = 0;
      if (!WriteConsoleW(out, wide.data() + at, asked, &written, nullptr) ||
          written == 0) {
        return false;
      }
      at += written;
    }
    return true;
  }
  // Standard error carries messages alone, always as a console program's.
  const RedirectedText form = stream == StandardStream::kOutput
                                  ? redirected_text
                                  : RedirectedText::kAnsi;
  if (form == RedirectedText::kUtf8AsItIs) {
    return TransferExact(out, text.data(), text.size(), WriteFile) ==
           Transfer::kWhole;
  }
  // Redirected, a console program's lines end in CR LF.
  std::string redirected;
  const std::string encoded =
      form == RedirectedText::kUtf8 ? std::string(text) : AnsiFromWide(wide);
  for (const char c : encoded) {
    if (c == '\n') redirected += '\r';
    redirected += c;
  }
  return TransferExact(out, redirected.data(), redirected.size(), WriteFile) ==
         Transfer::kWhole;
}

bool StandardStreamsShareAPlace() {
  const HANDLE output = StreamHandle(StandardStream::kOutput);
  const HANDLE error = StreamHandle(StandardStream::kError);
  DWORD mode;
  if (GetConsoleMode(output, &mode) && GetConsoleMode(error, &mode)) {
    return true;  // the one console of the process
  }
  return IsDiskFile(output) && IsDiskFile(error) &&
         SameFile(File::Borrowed(output), File::Borrowed(error));
}

std::optional<File> StandardOutputForData() {
  const HANDLE out = StreamHandle(StandardStream::kOutput);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  return File::Borrowed(out);
}

bool IsTerminal(const File& file) {
  // A console; or another character device, such as the console that cmd's
  // "> CON" gives under Wine, where the console's calls fail on it, or a
  // serial line. NUL alone shows nothing of what it takes; a device that
  // does not say what it is may show it.
  DWORD mode;
  if (GetConsoleMode(Handle(file), &mode)) return true;
  if (GetFileType(Handle(file)) != FILE_TYPE_CHAR) return false;
  IO_STATUS_BLOCK status;
  FILE_FS_DEVICE_INFORMATION device;
  return !NT_SUCCESS(NtQueryVolumeInformationFile(Handle(file), &status,
                                                  &device, sizeof device,
                                                  FileFsDeviceInformation)) ||
         device.DeviceType != FILE_DEVICE_NULL;
}

}  // namespace platform

// The Windows side of file_io.h, for the Win32 API. Files are opened through
// their handles, which never translate line ends.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "belldb/file_io.h"

namespace belldb {
namespace {

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Others may go on reading, writing or renaming our files, as on POSIX.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Moves `size` bytes with `transfer` (ReadFile or WriteFile), a piece at a
// time: one call moves at most a DWORD's worth.
template <typename Byte, typename Transfer>
bool TransferExact(FileHandle file, Byte* bytes, std::size_t size,
                   Transfer transfer) {
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (size > 0) {
    DWORD moved = 0;
    const auto asked = static_cast<DWORD>(std::min(size, kMaxPiece));
    if (!transfer(Handle(file), bytes, asked, &moved, nullptr) || moved == 0) {
      return false;
    }
    bytes += moved;
    size -= moved;
  }
  return true;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// A handle is never numbered like a descriptor, so a closed standard stream
// cannot be taken over by a file of ours; and Windows has no file-size signal.
bool PrepareProcess() { return true; }

std::optional<InputFile> OpenInputFile(const char* path) {
  const HANDLE file =
      CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // A folder does not open without backup semantics; a pipe, a console or a
  // device is refused here, before anything waits on it.
  LARGE_INTEGER length;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &length)) {
    CloseHandle(file);
    return std::nullopt;
  }
  return InputFile{reinterpret_cast<FileHandle>(file),
                   static_cast<std::uint64_t>(length.QuadPart)};
}

bool NamesOpenFile(const char* path, FileHandle file) {
  // Asking for no access opens the file for its attributes only, whatever
  // others share; backup semantics let a folder be asked too.
  const HANDLE named = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION named_info;
  BY_HANDLE_FILE_INFORMATION opened_info;
  const bool same =
      GetFileInformationByHandle(named, &named_info) &&
      GetFileInformationByHandle(Handle(file), &opened_info) &&
      named_info.dwVolumeSerialNumber == opened_info.dwVolumeSerialNumber &&
      named_info.nFileIndexHigh == opened_info.nFileIndexHigh &&
      named_info.nFileIndexLow == opened_info.nFileIndexLow;
  CloseHandle(named);
  return same;
}

std::optional<FileHandle> OpenDestination(const char* path) {
  // Opened and then cut, rather than created anew, so that an existing file
  // keeps its attributes; a new one is an ordinary, writable file. A device
  // has no length to cut.
  const HANDLE file =
      CreateFileA(path, GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  if (GetFileType(file) == FILE_TYPE_DISK && !SetEndOfFile(file)) {
    CloseHandle(file);
    return std::nullopt;
  }
  return reinterpret_cast<FileHandle>(file);
}

std::optional<FileHandle> CreateNewFile(const char* path, bool* exists) {
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, kShareAll, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return reinterpret_cast<FileHandle>(file);
  const DWORD error = GetLastError();
  *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
  return std::nullopt;
}

bool RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

bool ReadExact(FileHandle file, void* buffer, std::size_t size) {
  return TransferExact(file, static_cast<char*>(buffer), size, ReadFile);
}

bool WriteExact(FileHandle file, const void* buffer, std::size_t size) {
  return TransferExact(file, static_cast<const char*>(buffer), size, WriteFile);
}

bool CloseFile(FileHandle file) { return CloseHandle(Handle(file)) != 0; }

std::uint8_t* TakeBuffer(std::uint64_t size) {
  if (std::cmp_greater(size, std::numeric_limits<std::size_t>::max())) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(
      std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
}

void ReleaseBuffer(std::uint8_t* buffer) { std::free(buffer); }

// Both "\" and "/" separate folders; a drive prefix such as "C:" belongs to
// the folder part even with no separator after it ("C:song.mmf").
std::size_t FolderPrefixLength(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

}  // namespace belldb

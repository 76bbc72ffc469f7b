// A file's bytes on Windows: opened by its UTF-16 name, told apart from
// other files, read, written, measured and closed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/names.h"
#include "platform/platform_win32.h"

namespace platform {
namespace {

// Which file a handle is open on: its volume's serial number and its id on
// that volume.
struct FileIdentity {
  ULONGLONG volume;
  std::array<BYTE, 16> id;
};

std::optional<FileIdentity> IdentityOf(HANDLE file) {
  FileIdentity identity;
  FILE_ID_INFO info;
  if (GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info)) {
    identity.volume = info.VolumeSerialNumber;
    std::copy_n(info.FileId.Identifier, identity.id.size(),
                identity.id.begin());
    return identity;
  }
  // Windows before 8 knows only the older, 64-bit file index.
  BY_HANDLE_FILE_INFORMATION old;
  if (!GetFileInformationByHandle(file, &old)) return std::nullopt;
  identity.volume = old.dwVolumeSerialNumber;
  identity.id = {};
  const ULONGLONG index =
      ULONGLONG{old.nFileIndexHigh} << 32 | old.nFileIndexLow;
  for (int i = 0; i < 8; ++i) {
    identity.id[i] = static_cast<BYTE>(index >> (8 * i));  // as NTFS gives it
  }
  return identity;
}

}  // namespace

bool IsDeviceName(const char* path) {
  const std::wstring wide = WideFromUtf8(path);
  std::wstring full(MAX_PATH, L'\0');
  const DWORD length = GetFullPathNameW(
      wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  return length > 0 && length < full.size() &&
         std::wstring_view(full.data(), length).starts_with(L"\\\\.\\");
}

std::optional<InputFile> OpenInputFile(const char* path) {
  const std::wstring wide = WideFromUtf8(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (IsDeviceName(path)) {
      NoteReason(kIsDeviceReason);
    } else {
      SetLastError(error);
      NoteOpenError(wide);
    }
    return std::nullopt;
  }
  // A folder does not open without backup semantics; a pipe, a console or a
  // device is refused here, before anything waits on it.
  LARGE_INTEGER length;
  const bool disk_file = IsDiskFileOrNoted(file);
  if (!disk_file || !GetFileSizeEx(file, &length)) {
    if (disk_file) NoteError();
    CloseHandle(file);
    return std::nullopt;
  }
  return InputFile{File(file), static_cast<std::uint64_t>(length.QuadPart)};
}

bool NamesOpenFile(const char* path, const File& file) {
  // Asking for no access opens the file for its attributes only, whatever
  // others share; backup semantics let a folder be asked too.
  const HANDLE named =
      CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  return SameFile(File(named), file);
}

bool SameFile(const File& a, const File& b) {
  const std::optional<FileIdentity> a_identity = IdentityOf(Handle(a));
  const std::optional<FileIdentity> b_identity = IdentityOf(Handle(b));
  if (!a_identity || !b_identity) return false;
  // A handle that may not read its file's attributes, as a standard stream
  // redirected to a file often is, can report no volume (Wine does): the
  // id alone decides then, which can only err towards a refusal.
  return a_identity->id == b_identity->id &&
         (a_identity->volume == b_identity->volume || a_identity->volume == 0 ||
          b_identity->volume == 0);
}

std::optional<Folder> OpenFolderOf(std::string_view path) {
  const std::size_t folder_length = FolderPrefixLength(path);
  const std::wstring folder =
      folder_length == 0 ? L"." : WideFromUtf8(path.substr(0, folder_length));
  // Held without sharing its deletion, which keeps it from being renamed or
  // removed until the process ends; backup semantics open a folder.
  const HANDLE handle =
      CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    // A folder that is not there is, for the file in it, a path not found,
    // as Windows says when the file is opened by its path.
    const DWORD error = GetLastError();
    NoteError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
    return std::nullopt;
  }
  return Folder(File(handle));
}

bool ReadExact(const File& file, void* buffer, std::size_t size) {
  const Transfer moved =
      TransferExact(Handle(file), static_cast<char*>(buffer), size, ReadFile);
  if (moved == Transfer::kFailed) NoteError();
  if (moved == Transfer::kNone) NoteReason(kEndedEarlyReason);
  return moved == Transfer::kWhole;
}

bool WriteExact(const File& file, const void* buffer, std::size_t size) {
  const Transfer moved = TransferExact(
      Handle(file), static_cast<const char*>(buffer), size, WriteFile);
  if (moved == Transfer::kFailed) NoteError();
  if (moved == Transfer::kNone) NoteReason(kTookNothingReason);
  return moved == Transfer::kWhole;
}

bool IsAtEnd(const File& file) {
  char byte;
  DWORD moved = 0;
  if (!ReadFile(Handle(file), &byte, 1, &moved, nullptr)) {
    NoteError();
    return false;
  }
  if (moved > 0) NoteReason(kHoldsMoreReason);
  return moved == 0;
}

std::optional<std::size_t> ReadAt(const File& file, std::uint64_t offset,
                                  void* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // A synchronous handle reads at the offset that OVERLAPPED gives.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    const DWORD piece =
        static_cast<DWORD>(std::min(size - done, kLargestTransfer));
    DWORD moved = 0;
    if (!ReadFile(Handle(file), static_cast<char*>(buffer) + done, piece,
                  &moved, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      NoteError();
      return std::nullopt;
    }
    if (moved == 0) break;
    done += moved;
  }
  return done;
}

std::optional<std::uint64_t> MeasureFile(const File& file) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(Handle(file), &length)) {
    NoteError();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length.QuadPart);
}

bool File::Close() {
  if (!open_) return true;
  open_ = false;
  if (!owned_ || CloseHandle(handle_)) return true;
  NoteError();
  return false;
}

void File::Drop() {
  if (open_ && owned_) CloseHandle(handle_);
  open_ = false;
}

}  // namespace platform

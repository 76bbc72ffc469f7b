// The file that a CVD file goes to, on Windows: its name at the end of any
// links, its folder held, and whether what is there may be replaced or cut.
#include <optional>
#include <string>
#include <string_view>

#include "platform/destination.h"
#include "platform/names.h"
#include "platform/platform_win32.h"

namespace platform {
namespace {

// The full name that `file` goes by, at the end of any symbolic links and
// junctions; nothing when Windows cannot tell it.
std::optional<std::wstring> FinalPathOf(HANDLE file) {
  std::wstring final_path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(
        file, final_path.data(), static_cast<DWORD>(final_path.size()),
        FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    const bool fits = length < final_path.size();
    final_path.resize(length);
    if (fits) return final_path;
  }
}

// True when the file at `path` has the read-only attribute; such a file is
// not replaced, whoever runs us.
bool IsReadOnly(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace

std::optional<Destination> OpenDestination(const char* path) {
  // Opened to be written, not cut yet: a read-only file is refused here,
  // although a new file could take its name. A device is let go before
  // anything is written to it. Nothing is read back: writing, and the
  // attributes that say which file it is, suffice.
  const std::wstring wide = WideFromUtf8(path);
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A file that another program holds open without letting others write is
  // opened for its attributes alone, which no sharing keeps from us; the
  // new file takes its place once that program lets go (see
  // ReplaceWithPendingFile). Windows checks the access rights before the
  // sharing, so it is a file that we may write.
  bool held_elsewhere = false;
  if (file == INVALID_HANDLE_VALUE &&
      GetLastError() == ERROR_SHARING_VIOLATION) {
    file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    held_elsewhere = file != INVALID_HANDLE_VALUE;
    if (!held_elsewhere) SetLastError(ERROR_SHARING_VIOLATION);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool device = IsDeviceName(path);
    if (error == ERROR_FILE_NOT_FOUND && !device) {
      // The new file's name is made from where its folder is, at the end
      // of any links, and the folder is held there: a link on the way that
      // is made to lead elsewhere later changes nothing.
      std::optional<Folder> folder = OpenFolderOf(path);
      if (!folder) return std::nullopt;
      const std::optional<std::wstring> folder_path =
          FinalPathOf(folder->native());
      if (!folder_path) {
        return Destination{path, std::move(*folder), std::nullopt};
      }
      std::string full = Utf8FromWide(*folder_path);
      if (!full.ends_with('\\')) full += '\\';
      return Destination{full + (path + FolderPrefixLength(path)),
                         std::move(*folder), std::nullopt};
    }
    // A device is refused for what it is, also one that is not there (a
    // printer) or does not open (a console that the process lacks).
    if (device) {
      NoteReason(kIsDeviceReason);
    } else if (error == ERROR_ACCESS_DENIED && IsReadOnly(wide)) {
      NoteReason(kReadOnlyReason);
    } else {
      SetLastError(error);
      NoteOpenError(wide);
    }
    return std::nullopt;
  }
  if (!IsDiskFileOrNoted(file)) {
    CloseHandle(file);
    return std::nullopt;
  }
  // The attribute is asked of the file opened, as an administrator may
  // open a read-only file for writing (as Wine lets root). A file with
  // other hard links is written in place, which a file held so cannot be.
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    NoteError();
    CloseHandle(file);
    return std::nullopt;
  }
  const bool read_only =
      (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only || (held_elsewhere && information.nNumberOfLinks > 1)) {
    if (read_only) {
      NoteReason(kReadOnlyReason);
    } else {
      NoteError(ERROR_SHARING_VIOLATION);
    }
    CloseHandle(file);
    return std::nullopt;
  }
  // The name that the file goes by at the end of any symbolic links, in a
  // folder held from now on. The name is asked again, in case it was made
  // to lead elsewhere meanwhile: the file replaced must be the file checked.
  const std::string final_path = Utf8FromWide(FinalPathOf(file).value_or(wide));
  std::optional<Folder> folder = OpenFolderOf(final_path);
  if (!folder) {
    CloseHandle(file);
    return std::nullopt;
  }
  // Refused, the file and then its folder close as the destination goes.
  Destination destination{final_path, std::move(*folder), File(file)};
  if (!NamesOpenFile(destination.path.c_str(), *destination.existing)) {
    NoteReason(kChangedReason);
    return std::nullopt;
  }
  return destination;
}

bool DestinationNames(const Destination& destination, const File& file) {
  return NamesOpenFile(destination.path.c_str(), file);
}

bool MayReplace(const Destination&, const File& file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileInformationByHandle(Handle(file), &information) &&
         information.nNumberOfLinks <= 1;
}

bool CutToEmpty(const File& file) {
  // The file is open at its start: its end is put there.
  if (!SetEndOfFile(Handle(file))) {
    NoteError();
    return false;
  }
  const std::optional<std::uint64_t> length = MeasureFile(file);
  if (length && *length != 0) NoteReason(kNotCutReason);
  return length == 0u;
}

bool PathExists(const char* path) {
  // A device such as NUL opens in every folder, so it is there too.
  const HANDLE file = CreateFileW(
      WideFromUtf8(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
            error != ERROR_INVALID_NAME) ||
           IsDeviceName(path);
  }
  CloseHandle(file);
  return true;
}

bool NamesDevice(const char* path) { return IsDeviceName(path); }

}  // namespace platform

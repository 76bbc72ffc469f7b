// The Windows side of file_io.h, for the Win32 API. Files are opened by
// their UTF-16 names, through the wide functions only, so that no code page
// ever changes a name; their handles never translate line ends.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which they build on.
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "belldb/file_io.h"
#include "belldb/pending_name.h"

namespace belldb {
namespace {

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Others may go on reading, writing or renaming our files, as on POSIX.
constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One call to ReadFile or WriteFile moves at most a DWORD's worth.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Why the last call that failed did so: the system's error, taken as its
// call failed, or our own words.
DWORD failed_error = 0;
std::string_view own_reason;

void NoteError(DWORD error = GetLastError()) {
  failed_error = error;
  own_reason = {};
}

void NoteReason(std::string_view reason) { own_reason = reason; }

// How a transfer ended: all moved, the end of the file (or nothing taken),
// or a failure, GetLastError telling why.
enum class Transfer { kWhole, kNone, kFailed };

// Moves `size` bytes with `transfer` (ReadFile or WriteFile), a piece at a
// time.
template <typename Byte, typename Move>
Transfer TransferExact(FileHandle file, Byte* bytes, std::size_t size,
                       Move transfer) {
  while (size > 0) {
    DWORD moved = 0;
    const auto asked = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (!transfer(Handle(file), bytes, asked, &moved, nullptr)) {
      return Transfer::kFailed;
    }
    if (moved == 0) return Transfer::kNone;
    bytes += moved;
    size -= moved;
  }
  return Transfer::kWhole;
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-8: a lead byte that tells how many continuation bytes follow, each of
// which carries six more bits of the character.
constexpr unsigned char kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
constexpr unsigned char kLeadBits[] = {0x7F, 0x1F, 0x0F, 0x07};
constexpr char32_t kLeastOfLength[] = {0x00, 0x80, 0x800, 0x10000};
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

void AppendUtf8(std::string& utf8, char32_t c) {
  const int continuations = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
  utf8 +=
      static_cast<char>(kLeadMarks[continuations] | (c >> (6 * continuations)));
  for (int k = continuations - 1; k >= 0; --k) {
    utf8 += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3F));
  }
}

// A disk file, as against a console, a pipe or a device such as NUL or COM1,
// which open by name in every folder and with any extension ("sub\nul.cvd").
bool IsDiskFile(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// A disk file, or false with the reason noted.
bool IsDiskFileOrNoted(HANDLE file) {
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_DISK) return true;
  NoteReason(type == FILE_TYPE_CHAR   ? kIsDeviceReason
             : type == FILE_TYPE_PIPE ? kIsPipeReason
                                      : kNotRegularReason);
  return false;
}

// Notes why `path` did not open, as CreateFileW has just failed on it. A
// folder does not open as a file, and Windows says only that access is
// denied.
void NoteOpenError(const std::wstring& path) {
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    NoteReason(kIsFolderReason);
  } else {
    NoteError(error);
  }
}

// True when `path` names a device (PRN, "sub\\lpt1.cvd", ...), which can
// be missing as a file is: a printer that is not there does not open. The
// system's full form of such a name is the device's, "\\\\.\\PRN".
bool IsDeviceName(const char* path) {
  const std::wstring wide = WideFromUtf8(path);
  std::wstring full(MAX_PATH, L'\0');
  const DWORD length = GetFullPathNameW(
      wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  return length > 0 && length < full.size() &&
         std::wstring_view(full.data(), length).starts_with(L"\\\\.\\");
}

// The full path that Windows makes of `path`, from the current folder, as
// it does to open it; nothing when it cannot.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    // Too small, the buffer is given the length that it needs, its zero
    // included.
    const bool fits = length < full.size();
    full.resize(length);
    if (fits) return full;
  }
}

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

// The handle of a standard stream: null or invalid when the process has
// none.
HANDLE StreamHandle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE
                                                        : STD_ERROR_HANDLE);
}

// `wide` in the system's ANSI code page. A character that has no form of its
// own there becomes the default character "?", never a look-alike ("z" for
// "ｚ", "/" for "／"); `*used_default`, when asked, tells whether any did.
std::string AnsiFromWide(std::wstring_view wide, bool* used_default = nullptr) {
  if (wide.empty()) return {};
  const UINT code_page = GetACP();
  // The UTF-8 code page, which Windows may be set to, takes neither the flag
  // nor the question.
  const bool is_utf8 = code_page == CP_UTF8;
  const DWORD flags = is_utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL used = FALSE;
  BOOL* const used_out = is_utf8 ? nullptr : &used;
  const auto length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), length,
                                       nullptr, 0, nullptr, used_out);
  std::string ansi(static_cast<std::size_t>(std::max(size, 0)), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, ansi.data(), size,
                      nullptr, used_out);
  if (used_default != nullptr) *used_default = used;
  return ansi;
}

// `ansi`, text in the system's ANSI code page, in UTF-16; empty when it is
// not text of the code page.
std::wstring WideFromAnsi(std::string_view ansi) {
  if (ansi.empty()) return {};
  const UINT code_page = GetACP();
  const auto length = static_cast<int>(ansi.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS,
                                       ansi.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, ansi.data(), length,
                      wide.data(), size);
  return wide;
}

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

std::string FailureReason() {
  if (!own_reason.empty()) return std::string(own_reason);
  if (failed_error == 0) return "no reason given";
  return SystemErrorText(failed_error);
}

std::string SystemErrorText(std::uint32_t code) {
  // In the user's language (0 asks for it), as a UTF-16 text that the
  // system allocates.
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) {
    return "error " + std::to_string(code);
  }
  std::wstring text(words, length);
  LocalFree(words);
  // One line, without the full stop (or the ideographic one) and the line
  // end that the messages end in.
  std::replace(text.begin(), text.end(), L'\r', L' ');
  std::replace(text.begin(), text.end(), L'\n', L' ');
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.' ||
                           text.back() == L'\u3002')) {
    text.pop_back();
  }
  return Utf8FromWide(text);
}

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
  return InputFile{reinterpret_cast<FileHandle>(file),
                   static_cast<std::uint64_t>(length.QuadPart)};
}

bool NamesOpenFile(const char* path, FileHandle file) {
  // Asking for no access opens the file for its attributes only, whatever
  // others share; backup semantics let a folder be asked too.
  const HANDLE named =
      CreateFileW(WideFromUtf8(path).c_str(), 0, kShareAll, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool same = SameFile(reinterpret_cast<FileHandle>(named), file);
  CloseHandle(named);
  return same;
}

bool SameFile(FileHandle a, FileHandle b) {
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

bool StreamGoesToFile(StandardStream stream, const char* path) {
  const HANDLE opened = StreamHandle(stream);
  return IsDiskFile(opened) &&
         NamesOpenFile(path, reinterpret_cast<FileHandle>(opened));
}

bool StreamGoesToFile(StandardStream stream, FileHandle file) {
  const HANDLE opened = StreamHandle(stream);
  return IsDiskFile(opened) &&
         SameFile(reinterpret_cast<FileHandle>(opened), file);
}

std::optional<FileHandle> OpenFolderOf(std::string_view path) {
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
  return reinterpret_cast<FileHandle>(handle);
}

std::optional<Destination> OpenDestination(const char* path) {
  // Opened to be written, not cut yet: a read-only file is refused here,
  // although a new file could take its name. A device is let go before
  // anything is written to it. Nothing is read back: writing, and the
  // attributes that say which file it is, suffice.
  const std::wstring wide = WideFromUtf8(path);
  const HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, kShareAll,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const bool device = IsDeviceName(path);
    if (error == ERROR_FILE_NOT_FOUND && !device) {
      // The new file's name is made from where its folder is, at the end
      // of any links, and the folder is held there: a link on the way that
      // is made to lead elsewhere later changes nothing.
      const std::optional<FileHandle> folder = OpenFolderOf(path);
      if (!folder) return std::nullopt;
      const std::optional<std::wstring> folder_path =
          FinalPathOf(Handle(*folder));
      if (!folder_path) return Destination{path, *folder, std::nullopt};
      std::string full = Utf8FromWide(*folder_path);
      if (!full.ends_with('\\')) full += '\\';
      return Destination{full + (path + FolderPrefixLength(path)), *folder,
                         std::nullopt};
    }
    // A device is refused for what it is, also one that is not there (a
    // printer) or does not open (a console that the process lacks).
    if (device) {
      NoteReason(kIsDeviceReason);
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
  // The name that the file goes by at the end of any symbolic links, in a
  // folder held from now on. The name is asked again, in case it was made
  // to lead elsewhere meanwhile: the file replaced must be the file checked.
  const std::string final_path = Utf8FromWide(FinalPathOf(file).value_or(wide));
  const std::optional<FileHandle> folder = OpenFolderOf(final_path);
  if (!folder) {
    CloseHandle(file);
    return std::nullopt;
  }
  Destination destination{final_path, *folder,
                          reinterpret_cast<FileHandle>(file)};
  if (!NamesOpenFile(destination.path.c_str(), *destination.existing)) {
    NoteReason(kChangedReason);
    CloseHandle(file);
    CloseHandle(Handle(*folder));
    return std::nullopt;
  }
  return destination;
}

bool DestinationNames(const Destination& destination, FileHandle file) {
  return NamesOpenFile(destination.path.c_str(), file);
}

bool MayReplace(const Destination&, FileHandle file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileInformationByHandle(Handle(file), &information) &&
         information.nNumberOfLinks <= 1;
}

bool CopyPermissions(FileHandle model, FileHandle file) {
  // The attributes that a new file may take: hidden, system, archive, ...
  // A read-only file was refused before.
  FILE_BASIC_INFO information;
  if (!GetFileInformationByHandleEx(Handle(model), FileBasicInfo, &information,
                                    sizeof information)) {
    NoteError();
    return false;
  }
  FILE_BASIC_INFO attributes = {};
  attributes.FileAttributes =
      information.FileAttributes &
      (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  if (attributes.FileAttributes == 0) {
    attributes.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  if (SetFileInformationByHandle(Handle(file), FileBasicInfo, &attributes,
                                 sizeof attributes)) {
    return true;
  }
  NoteError();
  return false;
}

bool LockForWriting(FileHandle file, bool,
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

bool CutToEmpty(FileHandle file) {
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

std::optional<FileHandle> CreatePendingFile(FileHandle, std::string_view path,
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
      if (IsDiskFileOrNoted(file)) return reinterpret_cast<FileHandle>(file);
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
                            std::optional<FileHandle> replaced) {
  if (replaced) CloseHandle(Handle(*replaced));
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

bool ReadExact(FileHandle file, void* buffer, std::size_t size) {
  const Transfer moved =
      TransferExact(file, static_cast<char*>(buffer), size, ReadFile);
  if (moved == Transfer::kFailed) NoteError();
  if (moved == Transfer::kNone) NoteReason(kEndedEarlyReason);
  return moved == Transfer::kWhole;
}

bool WriteExact(FileHandle file, const void* buffer, std::size_t size) {
  const Transfer moved =
      TransferExact(file, static_cast<const char*>(buffer), size, WriteFile);
  if (moved == Transfer::kFailed) NoteError();
  if (moved == Transfer::kNone) NoteReason(kTookNothingReason);
  return moved == Transfer::kWhole;
}

bool IsAtEnd(FileHandle file) {
  char byte;
  DWORD moved = 0;
  if (!ReadFile(Handle(file), &byte, 1, &moved, nullptr)) {
    NoteError();
    return false;
  }
  if (moved > 0) NoteReason(kHoldsMoreReason);
  return moved == 0;
}

std::optional<std::size_t> ReadAt(FileHandle file, std::uint64_t offset,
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

bool StillMeasures(FileHandle file, std::uint64_t length) {
  const std::optional<std::uint64_t> measured = MeasureFile(file);
  if (measured && *measured != length) {
    NoteReason(*measured < length ? kShrankReason : kHoldsMoreReason);
  }
  return measured == length;
}

std::optional<std::uint64_t> MeasureFile(FileHandle file) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(Handle(file), &length)) {
    NoteError();
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length.QuadPart);
}

bool CloseFile(FileHandle file) {
  if (CloseHandle(Handle(file))) return true;
  NoteError();
  return false;
}

std::uint8_t* TakeBuffer(std::uint64_t size) {
  if (std::cmp_greater(size, std::numeric_limits<std::size_t>::max())) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(
      std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
}

void ReleaseBuffer(std::uint8_t* buffer) { std::free(buffer); }

RedirectedText redirected_text = RedirectedText::kAnsi;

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
    return TransferExact(reinterpret_cast<FileHandle>(out), text.data(),
                         text.size(), WriteFile) == Transfer::kWhole;
  }
  // Redirected, a console program's lines end in CR LF.
  std::string redirected;
  const std::string encoded =
      form == RedirectedText::kUtf8 ? std::string(text) : AnsiFromWide(wide);
  for (const char c : encoded) {
    if (c == '\n') redirected += '\r';
    redirected += c;
  }
  return TransferExact(reinterpret_cast<FileHandle>(out), redirected.data(),
                       redirected.size(), WriteFile) == Transfer::kWhole;
}

bool StandardStreamsShareAPlace() {
  const HANDLE output = StreamHandle(StandardStream::kOutput);
  const HANDLE error = StreamHandle(StandardStream::kError);
  DWORD mode;
  if (GetConsoleMode(output, &mode) && GetConsoleMode(error, &mode)) {
    return true;  // the one console of the process
  }
  return IsDiskFile(output) && IsDiskFile(error) &&
         SameFile(reinterpret_cast<FileHandle>(output),
                  reinterpret_cast<FileHandle>(error));
}

std::optional<FileHandle> StandardOutputForData() {
  const HANDLE out = StreamHandle(StandardStream::kOutput);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return std::nullopt;
  return reinterpret_cast<FileHandle>(out);
}

bool IsTerminal(FileHandle file) {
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

std::vector<FoundFile> ExpandWildcards(const std::string& name) {
  const std::vector<FoundFile> typed = {{name, name}};
  const std::size_t folder_length = FolderPrefixLength(name);
  if (name.find_first_of("*?", folder_length) == std::string::npos) {
    return typed;
  }
  const std::string folder = name.substr(0, folder_length);
  const std::wstring pattern =
      WideFromUtf8(std::string_view(name).substr(folder_length));
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(WideFromUtf8(name).c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return typed;
  std::vector<std::wstring> matches;
  do {
    // Folders are left out: a CVD file is never one. The search matches
    // short names too, by which "song.cvdold" is "SONG~1.CVD".
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        MatchesPattern(pattern, found.cFileName)) {
      matches.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (matches.empty()) return typed;
  std::sort(matches.begin(), matches.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return CompareStringOrdinal(a.data(), static_cast<int>(a.size()),
                                          b.data(), static_cast<int>(b.size()),
                                          TRUE) == CSTR_LESS_THAN;
            });
  // The folder is read as Windows reads what is typed ("sub\..\", "C:",
  // none for the current one); the names found in it are taken as they are.
  std::optional<std::wstring> full_folder =
      FullPath(folder.empty() ? L"." : WideFromUtf8(folder));
  if (full_folder && !full_folder->ends_with(L'\\')) *full_folder += L'\\';
  std::vector<FoundFile> files;
  for (const std::wstring& match : matches) {
    FoundFile& file = files.emplace_back();
    file.name = folder + Utf8FromWide(match);
    file.path = full_folder ? Utf8FromWide(VerbatimPath(*full_folder + match))
                            : file.name;
  }
  return files;
}

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  const auto same = [](wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  };
  // Each character of the name is matched in turn; on a mismatch, the last
  // "*" passed takes one character more, and the rest is tried again from
  // there. Earlier stars need never take more.
  std::size_t at = 0;
  std::size_t star = std::wstring_view::npos;
  std::size_t star_taken = 0;
  for (std::size_t i = 0; i < name.size();) {
    if (at < pattern.size() && pattern[at] == L'*') {
      star = at++;
      star_taken = i;
    } else if (at < pattern.size() &&
               (pattern[at] == L'?' || same(pattern[at], name[i]))) {
      ++at;
      ++i;
    } else if (star != std::wstring_view::npos) {
      at = star + 1;
      i = ++star_taken;
    } else {
      return false;
    }
  }
  // What is left must match nothing: stars, or as in Windows a final ".*".
  const auto skip_stars = [&] {
    while (at < pattern.size() && pattern[at] == L'*') ++at;
  };
  skip_stars();
  if (pattern.substr(at).starts_with(L".*")) {
    at += 2;
    skip_stars();
  }
  return at == pattern.size();
}

std::wstring VerbatimPath(std::wstring_view full) {
  constexpr std::wstring_view kVerbatim = L"\\\\?\\";
  constexpr std::wstring_view kDevice = L"\\\\.\\";
  constexpr std::wstring_view kShare = L"\\\\";
  if (full.starts_with(kVerbatim)) return std::wstring(full);
  // A \\.\ path is read as a plain one is, trimmed.
  if (full.starts_with(kDevice)) {
    return std::wstring(kVerbatim).append(full.substr(kDevice.size()));
  }
  if (full.starts_with(kShare)) {
    return std::wstring(kVerbatim).append(L"UNC\\").append(
        full.substr(kShare.size()));
  }
  return std::wstring(kVerbatim).append(full);
}

std::optional<std::string> StoredName(std::string_view name) {
  // Stored only as bytes that read back as the name itself: no default
  // character took a place, and no two characters share one form.
  const std::wstring wide = WideFromUtf8(name);
  bool used_default = false;
  std::string ansi = AnsiFromWide(wide, &used_default);
  if (used_default || WideFromAnsi(ansi) != wide) return std::nullopt;
  return ansi;
}

namespace {

// The code pages by the names that iconv knows them by; others go by
// number, alone or after "CP", "WINDOWS-" or "IBM". Where a system lacks
// EUC-KR's own code page (Wine does), Korean's code page 949 reads the same
// bytes alike, as it extends EUC-KR.
struct CodePageName {
  std::string_view name;
  UINT code_page;
  UINT instead = 0;  // where the system lacks `code_page`
};
constexpr CodePageName kCodePageNames[] = {
    {"UTF-8", CP_UTF8},     {"UTF8", CP_UTF8},     {"SHIFT_JIS", 932},
    {"SHIFT-JIS", 932},     {"SJIS", 932},         {"MS_KANJI", 932},
    {"WINDOWS-31J", 932},   {"EUC-JP", 20932},     {"EUCJP", 20932},
    {"EUC-KR", 51949, 949}, {"EUCKR", 51949, 949}, {"UHC", 949},
    {"GBK", 936},           {"GB2312", 936},       {"EUC-CN", 936},
    {"BIG5", 950},          {"BIG-5", 950},        {"KOI8-R", 20866},
    {"KOI8-U", 21866},      {"US-ASCII", 20127},   {"ASCII", 20127},
    {"LATIN1", 28591},      {"LATIN2", 28592},     {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},  {"ISO-8859-3", 28593}, {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},  {"ISO-8859-6", 28596}, {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},  {"ISO-8859-9", 28599}, {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
};

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::optional<UINT> CodePageNamed(const std::string& encoding) {
  std::string name;
  for (const char c : encoding) name += Upper(c);
  if (name.starts_with("ISO8859-")) name.insert(3, "-");
  for (const CodePageName& known : kCodePageNames) {
    if (known.name != name) continue;
    CPINFO info;
    const bool lacked =
        known.instead != 0 && !GetCPInfo(known.code_page, &info);
    return lacked ? known.instead : known.code_page;
  }
  std::string_view number = name;
  for (const std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
    if (number.starts_with(prefix)) number.remove_prefix(prefix.size());
  }
  if (number.empty() || number.size() > 5 ||
      !std::all_of(number.begin(), number.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return static_cast<UINT>(std::stoul(std::string(number)));
}

// The length of the character that `lead` begins in `code_page`, one of
// those whose characters take one or two bytes, or UTF-8.
std::size_t CharacterLength(UINT code_page, std::uint8_t lead) {
  if (code_page == CP_UTF8) {
    return lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
  }
  return IsDBCSLeadByteEx(code_page, lead) ? 2 : 1;
}

// `bytes`, whole characters of `code_page`, in UTF-16; nothing when any
// is not one of the code page's.
std::optional<std::wstring> WideFromCodePage(
    UINT code_page, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::wstring();
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const auto length = static_cast<int>(bytes.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text,
                                       length, nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text, length,
                      wide.data(), size);
  return wide;
}

}  // namespace

std::optional<TextConverter> OpenTextConverter(const std::string& encoding,
                                               bool* unknown) {
  *unknown = true;  // a code page takes nothing to open
  const std::optional<UINT> code_page = CodePageNamed(encoding);
  CPINFO info;
  if (!code_page || !GetCPInfo(*code_page, &info)) return std::nullopt;
  // Characters of more than two bytes are told apart only in UTF-8. The
  // code pages that shift between sets of characters (ISO-2022's, 50220 to
  // 50229, and UTF-7's) convert only without MB_ERR_INVALID_CHARS, which
  // would let a byte that is no character pass unseen.
  const bool shifts =
      (*code_page >= 50220 && *code_page <= 50229) || *code_page == CP_UTF7;
  if ((info.MaxCharSize > 2 && *code_page != CP_UTF8) || shifts) {
    return std::nullopt;
  }
  return static_cast<TextConverter>(*code_page);
}

Conversion ConvertToUtf8(TextConverter converter,
                         std::span<const std::uint8_t> bytes, std::string& utf8,
                         bool /*shifts*/) {
  // No code page that shifts is offered (see OpenTextConverter).
  const auto code_page = static_cast<UINT>(converter);
  // The whole characters at the front, then as many of them as convert:
  // most texts convert at once, and a fault is found a character at a time.
  std::size_t whole = 0;
  while (whole < bytes.size()) {
    const std::size_t length = CharacterLength(code_page, bytes[whole]);
    if (bytes.size() - whole < length) break;
    whole += length;
  }
  std::optional<std::wstring> wide =
      WideFromCodePage(code_page, bytes.first(whole));
  bool fault = false;
  if (!wide) {
    std::size_t good = 0;
    while (good < whole) {
      const std::size_t length = CharacterLength(code_page, bytes[good]);
      if (!WideFromCodePage(code_page, bytes.subspan(good, length))) break;
      good += length;
    }
    fault = good < whole;
    whole = good;
    wide = WideFromCodePage(code_page, bytes.first(whole));
  }
  utf8 += Utf8FromWide(*wide);
  return {whole, fault};
}

void FlushTextConverter(TextConverter, std::string&) {}

std::optional<std::string> ConvertFromUtf8(const std::string& encoding,
                                           std::string_view utf8) {
  const std::optional<UINT> code_page = CodePageNamed(encoding);
  std::string converted;
  if (!code_page || !EncodeText(*code_page, utf8, converted)) {
    return std::nullopt;
  }
  return converted;
}

// A code page carries no state from one call to the next: the encoder is the
// code page.
std::optional<TextConverter> OpenTextEncoder(const std::string& encoding) {
  const std::optional<UINT> code_page = CodePageNamed(encoding);
  if (!code_page) return std::nullopt;
  return static_cast<TextConverter>(*code_page);
}

bool EncodeText(TextConverter encoder, std::string_view utf8,
                std::string& bytes) {
  const auto code_page = static_cast<UINT>(encoder);
  const std::wstring wide = WideFromUtf8(utf8);
  if (wide.empty()) return true;
  // No best fit ("a" for "\u00e2"), and a default character told: UTF-8
  // takes neither, and needs neither.
  const bool utf8_page = code_page == CP_UTF8;
  const DWORD flags = utf8_page ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  BOOL* told = utf8_page ? nullptr : &defaulted;
  const auto length = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(code_page, flags, wide.data(), length,
                                       nullptr, 0, nullptr, told);
  if (size <= 0 || defaulted) return false;
  std::string converted(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(code_page, flags, wide.data(), length, converted.data(),
                      size, nullptr, told);
  if (defaulted) return false;
  bytes += converted;
  return true;
}

void EndEncodedText(TextConverter, std::string&) {}

std::string Utf8FromWide(std::wstring_view wide) {
  std::string utf8;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // A surrogate pair is one character beyond the first 65536.
    if (IsHighSurrogate(c) && i + 1 < wide.size() &&
        IsLowSurrogate(wide[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    }
    AppendUtf8(utf8, c);
  }
  return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring wide;
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(utf8[i]);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char lead = byte(i++);
    const int continuations = lead >= 0xF0   ? 3
                              : lead >= 0xE0 ? 2
                              : lead >= 0xC0 ? 1
                                             : 0;
    char32_t c = lead & kLeadBits[continuations];
    int taken = 0;
    while (taken < continuations && i < utf8.size() &&
           IsContinuation(byte(i))) {
      c = c << 6 | (byte(i++) & 0x3F);
      ++taken;
    }
    // A stray, cut-short or overlong sequence never stands for ASCII, such
    // as a "/".
    if (IsContinuation(lead) || lead >= 0xF8 || taken < continuations ||
        c < kLeastOfLength[continuations] || c > 0x10FFFF) {
      c = kReplacementCharacter;
    }
    if (c < 0x10000) {
      wide += static_cast<wchar_t>(c);
    } else {
      wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return wide;
}

// Both "\" and "/" separate folders; a drive prefix such as "C:" belongs to
// the folder part even with no separator after it ("C:song.mmf").
std::size_t FolderPrefixLength(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return separator + 1;
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) return 2;
  return 0;
}

}  // namespace belldb

// The few operating-system calls the programs need: opening, measuring,
// reading, writing, closing and removing files, telling whether two names are
// one, the memory that a file's data are read into, standard output for
// data, the command line's wildcards, and text to and from the system. One
// file of platform code holds each system's side: file_io_posix.cc and
// file_io_windows.cc.
//
// Inside the programs, names and messages are byte strings: on POSIX as the
// system gives them, on Windows UTF-8, converted losslessly from and to the
// UTF-16 in which Windows holds names at the system's edge only. In UTF-8 a
// byte below 0x80 is always the character it stands for, so a "\" is never part
// of another character, as it can be in a double-byte code page.
#ifndef TUNEPAK_BELLDB_FILE_IO_H_
#define TUNEPAK_BELLDB_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace belldb {

// An open file: a descriptor or a handle, as the system gives it.
using FileHandle = std::intptr_t;

struct InputFile {
  FileHandle handle;
  std::uint64_t length;  // measured when opened; the position stays at 0
};

enum class StandardStream { kOutput, kError };

// Readies the process for the run. On POSIX, a standard stream that was
// closed is opened on the null device, so that no file we open can take its
// place and receive our messages (what is written to it still counts as
// lost); and a write that the file-size limit stops, or one into a pipe that
// nobody reads any more, fails instead of ending the process. Returns false
// when that cannot be done.
bool PrepareProcess();

// Opens an existing regular file for reading. Anything else (a folder, a
// FIFO, a device) is refused without waiting for it.
std::optional<InputFile> OpenInputFile(const char* path);

// True when `path` names the file that `file` is open on, through the same
// name, a hard link or a symbolic link.
bool NamesOpenFile(const char* path, FileHandle file);

// True when `a` and `b` are open on the same file.
bool SameFile(FileHandle a, FileHandle b);

// True when `stream` goes to the regular file at `path`, or to the one that
// `file` is open on. A device or a pipe never counts: it holds no bytes that
// a message could spoil.
bool StreamGoesToFile(StandardStream stream, const char* path);
bool StreamGoesToFile(StandardStream stream, FileHandle file);

// Opens `path` for reading and writing, created with read and write
// permission for its owner when it does not exist. An existing file is not
// cut yet: the open file can be checked first, and then cut with
// CutToEmpty. Only a regular file is taken: a FIFO, a device (on Windows
// NUL, CON, COM1, ...) or a folder, also behind a symbolic link, is refused
// without waiting for it.
std::optional<FileHandle> OpenDestination(const char* path);

// Cuts `file` to zero length. False when that fails, or when the file still
// measures more than nothing, as a file in /sys does.
bool CutToEmpty(FileHandle file);

// Creates `path` for writing, only when nothing is there yet: not even a
// symbolic link, dangling or not, nor a device. The file gets the usual
// permissions (read and write for all, under the umask). On failure
// `*exists` tells whether something was there.
std::optional<FileHandle> CreateNewFile(const char* path, bool* exists);

bool RemoveFile(const char* path);

// These return true only when all `size` bytes were moved.
bool ReadExact(FileHandle file, void* buffer, std::size_t size);
bool WriteExact(FileHandle file, const void* buffer, std::size_t size);

// True when no byte follows the read position: a read there moves none.
bool IsAtEnd(FileHandle file);

// Reads the rest of `file`, `size` bytes as it was measured: true only when
// all of them were there and no more follow. A file that grew, or one that
// holds other than its measured length (as files in /proc do), is refused.
inline bool ReadToEnd(FileHandle file, void* buffer, std::size_t size) {
  return ReadExact(file, buffer, size) && IsAtEnd(file);
}

// The length of an open file as the system measures it now; nothing when it
// cannot be told.
std::optional<std::uint64_t> MeasureFile(FileHandle file);

bool CloseFile(FileHandle file);

// A buffer that holds `size` bytes of a file's data, or null when it cannot
// be had; release it with ReleaseBuffer. A large buffer is placed so that the
// system may back it with large pages: faulting in a fresh buffer a small
// page at a time costs about as much as copying the data through it.
std::uint8_t* TakeBuffer(std::uint64_t size);
void ReleaseBuffer(std::uint8_t* buffer);

// Writes `text` to a standard stream at once; true when all of it went. On
// a Windows console it shows as it is; redirected there, it goes out in the
// system's ANSI code page with the CR LF line ends of Windows console
// programs, and a character that the code page lacks becomes "?". A stream
// that the process was started without takes nothing.
bool WriteToStandardStream(StandardStream stream, std::string_view text);

// Standard output, for data to go to byte for byte, with no change of line
// ends or code page; nothing when the process was started without one.
std::optional<FileHandle> StandardOutputForData();

// True when `file` is a terminal (on Windows, a console).
bool IsTerminal(FileHandle file);

// The names that a file name given on the command line stands for. On
// Windows, where a console program expands wildcards itself, a "*" or "?" in
// the name's last part gives the files that match, in the order of their
// names with case aside, or the name itself when none does; on POSIX, where
// the shell has done it, the name is itself.
std::vector<std::string> ExpandWildcards(const std::string& name);

// The bytes that `name` is stored as in a bell's AlmName. On POSIX they are
// the bytes as given. On Windows they are the name in the system's ANSI code
// page, in which the phone software reads it; nothing when a character of
// the name has no exact form there (no look-alike is ever put in its place).
std::optional<std::string> StoredName(std::string_view name);

#ifdef _WIN32
// UTF-16 as Windows holds names, and UTF-8 as the programs do. An unpaired
// surrogate, which a Windows name may hold, is carried as its own three-byte
// sequence (as WTF-8 does), so that every name comes back exactly. Bytes
// that are no UTF-8 come back as U+FFFD, never as ASCII.
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);
#endif

// The length of the folder part at the front of `path`, up to and including
// its last separator; 0 when the path is a bare file name.
std::size_t FolderPrefixLength(std::string_view path);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_FILE_IO_H_

// The few operating-system calls the programs need: opening, measuring,
// reading, writing, closing and removing files, telling whether two names are
// one, and the memory that a file's data are read into. One file of platform
// code holds each system's side: file_io_posix.cc and file_io_windows.cc.
#ifndef TUNEPAK_BELLDB_FILE_IO_H_
#define TUNEPAK_BELLDB_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace belldb {

// An open file: a descriptor or a handle, as the system gives it.
using FileHandle = std::intptr_t;

struct InputFile {
  FileHandle handle;
  std::uint64_t length;  // measured when opened; the position stays at 0
};

// Readies the process for the run. On POSIX, a standard stream that was
// closed is opened on the null device, so that no file we open can take its
// place and receive our messages, and exceeding the file-size limit makes a
// write fail instead of ending the process. Returns false when that cannot
// be done.
bool PrepareProcess();

// Opens an existing regular file for reading. Anything else (a folder, a
// FIFO, a device) is refused without waiting for it.
std::optional<InputFile> OpenInputFile(const char* path);

// True when `path` names the file that `file` is open on, through the same
// name, a hard link or a symbolic link.
bool NamesOpenFile(const char* path, FileHandle file);

// Opens `path` for reading and writing, cut to zero length when it exists
// and created with read and write permission for its owner when not.
std::optional<FileHandle> OpenDestination(const char* path);

// Creates `path` for writing, only when nothing is there yet: not even a
// symbolic link, dangling or not. The file gets the usual permissions (read
// and write for all, under the umask). On failure `*exists` tells whether
// something was there.
std::optional<FileHandle> CreateNewFile(const char* path, bool* exists);

bool RemoveFile(const char* path);

// These return true only when all `size` bytes were moved.
bool ReadExact(FileHandle file, void* buffer, std::size_t size);
bool WriteExact(FileHandle file, const void* buffer, std::size_t size);

bool CloseFile(FileHandle file);

// A buffer that holds `size` bytes of a file's data, or null when it cannot
// be had; release it with ReleaseBuffer. A large buffer is placed so that the
// system may back it with large pages: faulting in a fresh buffer a small
// page at a time costs about as much as copying the data through it.
std::uint8_t* TakeBuffer(std::uint64_t size);
void ReleaseBuffer(std::uint8_t* buffer);

// The length of the folder part at the front of `path`, up to and including
// its last separator; 0 when the path is a bare file name.
std::size_t FolderPrefixLength(std::string_view path);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_FILE_IO_H_

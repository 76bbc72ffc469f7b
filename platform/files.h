// Files by their handles: opened, told apart from others, read, written,
// measured and closed, a folder held for the names within it.
//
// Inside the programs, names and messages are byte strings: on POSIX as the
// system gives them, on Windows UTF-8, converted losslessly from and to the
// UTF-16 in which Windows holds names at the system's edge only. In UTF-8 a
// byte below 0x80 is always the character it stands for, so a "\" is never
// part of another character, as it can be in a double-byte code page.
#ifndef TUNEPAK_PLATFORM_FILES_H_
#define TUNEPAK_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace platform {

// A file as the system holds it open: a descriptor on POSIX, a HANDLE on
// Windows. Only the platform's own files see it.
#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// An open file, closed when it goes. One that the process was given, as a
// standard stream, is borrowed: it is never closed here.
class File {
 public:
  File() = default;
  explicit File(NativeHandle handle) : handle_(handle), open_(true) {}
  static File Borrowed(NativeHandle handle) {
    File file(handle);
    file.owned_ = false;
    return file;
  }
  File(File&& other) noexcept { *this = std::move(other); }
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Drop();
      handle_ = other.handle_;
      open_ = std::exchange(other.open_, false);
      owned_ = other.owned_;
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Drop(); }

  bool is_open() const { return open_; }
  NativeHandle native() const { return handle_; }

  // Closes the file now, where the result counts: the close of a file
  // written is its last write, and may fail like any other. False, with the
  // reason noted (see FailureReason), when the system says so.
  bool Close();

 private:
  // Closes an owned file, whatever the system says of it.
  void Drop();

  NativeHandle handle_{};
  bool open_ = false;
  bool owned_ = true;
};

// A folder held open for the names within it, closed when it goes.
class Folder {
 public:
  explicit Folder(File file) : file_(std::move(file)) {}

  NativeHandle native() const { return file_.native(); }

 private:
  File file_;
};

struct InputFile {
  File file;
  std::uint64_t length;  // measured when opened; the position stays at 0
};

// Opens an existing regular file for reading. Anything else (a folder, a
// FIFO, a device) is refused without waiting for it.
std::optional<InputFile> OpenInputFile(const char* path);

// True when `path` names the file that `file` is open on, through the same
// name, a hard link or a symbolic link.
bool NamesOpenFile(const char* path, const File& file);

// True when `a` and `b` are open on the same file.
bool SameFile(const File& a, const File& b);

// The folder that `path` names (the working folder for a bare name), open
// for the names within it: a file made there and the name it is brought in
// under stay in that folder, even if a link on the way to it is made to
// lead elsewhere meanwhile.
std::optional<Folder> OpenFolderOf(std::string_view path);

// These return true only when all `size` bytes were moved.
bool ReadExact(const File& file, void* buffer, std::size_t size);
bool WriteExact(const File& file, const void* buffer, std::size_t size);

// True when no byte follows the read position: a read there moves none.
bool IsAtEnd(const File& file);

// Reads up to `size` bytes at `offset` (POSIX: without moving the read
// position). Returns the number read, fewer than asked only at the end of
// the file; nothing when the system fails.
std::optional<std::size_t> ReadAt(const File& file, std::uint64_t offset,
                                  void* buffer, std::size_t size);

// True when `file` still measures `length` bytes. A file cut while it was
// read may have handed out zeros it never held, with the full count of
// bytes asked; one that grew has changed too.
bool StillMeasures(const File& file, std::uint64_t length);

// Reads the whole of `file`, from its start, `size` bytes as it was
// measured: true only when all of them were there, no more follow, and the
// file measures so still. A file that grew or shrank meanwhile, or one that
// holds other than its measured length (as files in /proc do), is refused.
inline bool ReadToEnd(const File& file, void* buffer, std::size_t size) {
  return ReadExact(file, buffer, size) && IsAtEnd(file) &&
         StillMeasures(file, size);
}

// The length of an open file as the system measures it now; nothing when it
// cannot be told.
std::optional<std::uint64_t> MeasureFile(const File& file);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_FILES_H_

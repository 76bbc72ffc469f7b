// The few operating-system calls the programs need: opening, measuring,
// reading, writing, closing and removing files, telling whether two names are
// one, the memory that a file's data are read into, standard output for
// data, the command line's wildcards, text to and from the system, and (in
// text_conversion.h) the system's converters of text between encodings.
// Each system's side is in files of one part each, *_posix.cc (with
// text_conversion_browser.cc for the page) and *_win32.cc; no other file
// calls the system.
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
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/text_conversion.h"  // the system's converters of text
#include "belldb/utf16.h"            // names as Windows holds them
#include "belldb/wildcard.h"         // the names that a wildcard finds

namespace belldb {

// An open file: a descriptor or a handle, as the system gives it.
using FileHandle = std::intptr_t;

struct InputFile {
  FileHandle handle;
  std::uint64_t length;  // measured when opened; the position stays at 0
};

enum class StandardStream { kOutput, kError };

// Why the last call of this file that failed did so, for a message, in UTF-8
// on one line: the system's reason, taken where its call failed ("No such
// file or directory"; on Windows in the user's language), or one of ours
// below where we refused what the system would have taken, or a file did
// not hold what it measured. Calls that succeed leave it as it was, and so
// do writes to the standard streams.
std::string FailureReason();

// The system's words for its error `code` (errno, or on Windows a code of
// GetLastError), without the full stop and line end that Windows adds.
std::string SystemErrorText(std::uint32_t code);

// Our own reasons. A folder, a FIFO or a device is refused without waiting
// for it; the system would open some of them.
inline constexpr std::string_view kIsFolderReason = "is a directory";
inline constexpr std::string_view kIsFifoReason =
    "is a FIFO, not a regular file";
inline constexpr std::string_view kIsPipeReason =
    "is a pipe, not a regular file";
inline constexpr std::string_view kIsDeviceReason =
    "is a device, not a regular file";
inline constexpr std::string_view kIsSocketReason =
    "is a socket, not a regular file";
inline constexpr std::string_view kNotRegularReason = "not a regular file";
inline constexpr std::string_view kEndedEarlyReason =
    "the file ended before its measured length";
inline constexpr std::string_view kHoldsMoreReason =
    "the file holds more than its measured length";
inline constexpr std::string_view kShrankReason =
    "the file shrank while it was read";
inline constexpr std::string_view kTookNothingReason =
    "the file took no more bytes";
inline constexpr std::string_view kNotCutReason =
    "the file still holds bytes after it was cut";
inline constexpr std::string_view kChangedReason =
    "the name led to another file once it was open";

// Readies the process for the run. On POSIX, a standard stream that was
// closed is opened on the null device, so that no file we open can take its
// place and receive our messages (what is written to it still counts as
// lost); and a write that the file-size limit stops, or one into a pipe that
// nobody reads any more, fails instead of ending the process. On every
// system, the end of the process removes a pending file (see
// CreatePendingFile) first. Returns false when that cannot be done.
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

// The folder that `path` names (the working folder for a bare name), open
// for the names within it, and kept open until the process ends: a file
// made there and the name it is brought in under stay in that folder, even
// if a link on the way to it is made to lead elsewhere meanwhile.
std::optional<FileHandle> OpenFolderOf(std::string_view path);

// The file that a CVD file is to go to: the name given, with any symbolic
// links followed to the file they name, so that a link stays a link; its
// folder, opened once (OpenFolderOf), through which every later step goes;
// and the regular file there, when there is one, open for writing but not
// cut. Nothing (for a file that may not be written, a FIFO, a device, a
// folder, also behind a link) is refused without waiting for it.
struct Destination {
  std::string path;
  FileHandle folder;
  std::optional<FileHandle> existing;
};
std::optional<Destination> OpenDestination(const char* path);

// True when the destination's name, in its folder, names the file that
// `file` is open on.
bool DestinationNames(const Destination& destination, FileHandle file);

// True when `file`, open as the destination's regular file, can be
// replaced by another file under its name: it has no other hard link, whose
// name would go on showing the old bytes, and its folder lets its name be
// taken over (a folder such as /tmp lets only the file's owner do that).
bool MayReplace(const Destination& destination, FileHandle file);

// Gives `file` the permissions of `model`, and its owner and group where
// the process may; on POSIX its access control list and other extended
// attributes too, where the process may set them, and where the list
// cannot be carried a mode that grants no more than the list did; on
// Windows, its attributes. False when the permissions could not be given.
bool CopyPermissions(FileHandle model, FileHandle file);

// Who holds a lock on a file that a run is about to write.
enum class LockHolder { kWriter, kReader };

// Waits until this process alone may write `file`, among those that lock
// it too: a file written in place by two runs at once would hold a mix of
// both. With `readers_stop`, a reader's lock is waited for as well, as a
// file written in place must; without, a file that only readers hold is
// left unlocked and this returns at once (replacing a file changes nothing
// of what its readers see). `waiting` is called once when the wait has
// lasted a second, with who holds the lock then. The lock goes with the
// file's closing.
bool LockForWriting(FileHandle file, bool readers_stop,
                    const std::function<void(LockHolder)>& waiting);

// Cuts `file` to zero length. False when that fails, or when the file still
// measures more than nothing, as a file in /sys does.
bool CutToEmpty(FileHandle file);

// True when something is at `path`: a file, a folder, a device, or a
// symbolic link even when it leads nowhere.
bool PathExists(const char* path);

// A file of the run's own, written in `folder` (the one that `path` names,
// opened by OpenFolderOf) and brought in under `path`'s name only once it
// is whole, so that the name holds its old bytes, or nothing, until then.
// Its name starts with a dot and the name it is for (".song.cvd.k3x9q2").
// Until it is brought in, it is removed by any end of the process but
// SIGKILL or a crash: a failure, or a signal that ends a process, as SIGINT,
// SIGTERM and SIGHUP do (on Windows, Ctrl+C and the console's closing),
// which then ends the process as it would have, once PrepareProcess has
// run. New files get `mode` under the umask on POSIX. One at a time.
//
// On failure, `*folder_refuses` tells whether the folder did not let us
// create a file there.
std::optional<FileHandle> CreatePendingFile(FileHandle folder,
                                            std::string_view path,
                                            unsigned mode,
                                            bool* folder_refuses);

// Brings the pending file, closed by now, in under `path`'s name in its
// folder (even if the folder was renamed meanwhile), in one step: in place
// of what is there, or only where nothing is (then `*exists` tells whether
// that was why it failed). From then on, those signals wait until the
// process ends, so that a run they end never has replaced a file. On
// failure the pending file is still there, to be removed by
// RemovePendingFile or by the end of the process.
//
// `replaced`, the file there, open (and locked as the caller saw fit, see
// LockForWriting), is closed once it is replaced. (Windows cannot replace a
// file that is open, and one written in place there makes the replacing
// fail instead.)
bool ReplaceWithPendingFile(std::string_view path,
                            std::optional<FileHandle> replaced);
bool MovePendingFileToNew(std::string_view path, bool* exists);

// Removes the pending file, if there is one; false when it cannot be.
bool RemovePendingFile();

// These return true only when all `size` bytes were moved.
bool ReadExact(FileHandle file, void* buffer, std::size_t size);
bool WriteExact(FileHandle file, const void* buffer, std::size_t size);

// True when no byte follows the read position: a read there moves none.
bool IsAtEnd(FileHandle file);

// Reads up to `size` bytes at `offset` (POSIX: without moving the read
// position). Returns the number read, fewer than asked only at the end of
// the file; nothing when the system fails.
std::optional<std::size_t> ReadAt(FileHandle file, std::uint64_t offset,
                                  void* buffer, std::size_t size);

// True when `file` still measures `length` bytes. A file cut while it was
// read may have handed out zeros it never held, with the full count of
// bytes asked; one that grew has changed too.
bool StillMeasures(FileHandle file, std::uint64_t length);

// Reads the whole of `file`, from its start, `size` bytes as it was
// measured: true only when all of them were there, no more follow, and the
// file measures so still. A file that grew or shrank meanwhile, or one that
// holds other than its measured length (as files in /proc do), is refused.
inline bool ReadToEnd(FileHandle file, void* buffer, std::size_t size) {
  return ReadExact(file, buffer, size) && IsAtEnd(file) &&
         StillMeasures(file, size);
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

// True when standard output and standard error go to one place, such as a
// terminal, where a line that one of them leaves open would run on with
// what the other writes.
bool StandardStreamsShareAPlace();

// How text goes out on Windows through a redirected standard output: in the
// ANSI code page with the CR LF line ends of console programs (as it does
// unless told otherwise, and as standard error always does), in UTF-8 with
// those line ends, or in UTF-8 just as it is, for data such as JSON. A
// console shows the text whichever is set; on POSIX, text always goes out
// as it is.
enum class RedirectedText { kAnsi, kUtf8, kUtf8AsItIs };
void SetRedirectedText(RedirectedText form);

// Standard output, for data to go to byte for byte, with no change of line
// ends or code page; nothing when the process was started without one.
std::optional<FileHandle> StandardOutputForData();

// True when `file` is a terminal (on Windows, a console).
bool IsTerminal(FileHandle file);

// A file that a name on the command line stands for: its `name` for
// messages, and the `path` by which it is opened and compared with others.
struct FoundFile {
  std::string name;
  std::string path;
};

// The files that a file name given on the command line stands for. On
// Windows, where a console program expands wildcards itself, a "*" or "?" in
// the name's last part gives the files whose long names match (a short name
// such as "SONG~1.CVD" for "song.cvdold" takes no part), in the order of
// their names with case aside. Each is named by the folder part as given and
// its own name, and its path opens exactly it: opened by its name, "x.cvd."
// would be "x.cvd", as Windows drops trailing dots and spaces. A name
// without wildcards, or one that matches nothing, is itself, read as
// Windows reads what is typed. On POSIX, where the shell has done it, the
// name is itself.
std::vector<FoundFile> ExpandWildcards(const std::string& name);

// The bytes that `name` is stored as in a bell's AlmName. On POSIX they are
// the bytes as given. On Windows they are the name in the system's ANSI code
// page, in which the phone software reads it; nothing when a character of
// the name has no exact form there (no look-alike is ever put in its place).
std::optional<std::string> StoredName(std::string_view name);

#ifdef _WIN32
// MatchesPattern of wildcard.h with case aside as Windows compares names.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name);
#endif

// The length of the folder part at the front of `path`, up to and including
// its last separator; 0 when the path is a bare file name.
std::size_t FolderPrefixLength(std::string_view path);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_FILE_IO_H_

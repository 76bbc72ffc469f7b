// The standard streams: messages written to them, data to standard output,
// and what they go to (a file of the run's, a terminal, each other).
#ifndef TUNEPAK_PLATFORM_STREAMS_H_
#define TUNEPAK_PLATFORM_STREAMS_H_

#include <optional>
#include <string_view>

#include "platform/files.h"

namespace platform {

enum class StandardStream { kOutput, kError };

// True when `stream` goes to the regular file at `path`, or to the one that
// `file` is open on. A device or a pipe never counts: it holds no bytes that
// a message could spoil.
bool StreamGoesToFile(StandardStream stream, const char* path);
bool StreamGoesToFile(StandardStream stream, const File& file);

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

// Standard output, borrowed, for data to go to byte for byte, with no change
// of line ends or code page; nothing when the process was started without
// one.
std::optional<File> StandardOutputForData();

// True when `file` is a terminal (on Windows, a console).
bool IsTerminal(const File& file);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_STREAMS_H_

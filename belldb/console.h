// Messages for the user, each written out the moment it is printed, and the
// end of the run on a failure. A message that cannot be written does not end
// the run: it is remembered, so that the run can still finish its file and
// then say so.
#ifndef TUNEPAK_BELLDB_CONSOLE_H_
#define TUNEPAK_BELLDB_CONSOLE_H_

#include <string_view>

namespace belldb {

inline constexpr std::string_view kWriteErrorMessage = "\nFile write error!";
inline constexpr std::string_view kMemoryErrorMessage =
    "\nNot enough memory to allocate buffer\n";

// Messages go to standard output.
void Print(std::string_view text);
void Print(std::string_view label, std::string_view file_name);

// From now on messages go to standard error instead: for a run whose
// standard output is the very file it was asked to write.
void SendMessagesToStandardError();

// True once a message could not be written whole (a closed pipe, a full
// disk, the file-size limit).
bool MessagesLost();

// Writes `line` to standard error, where a run says that its messages were
// lost.
void PrintError(std::string_view line);

// Prints `message` and ends the process with status 1; a message that the
// messages' stream does not take goes to standard error too. Nothing is
// closed or removed: what was written so far stays.
[[noreturn]] void Fail(std::string_view message);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_CONSOLE_H_

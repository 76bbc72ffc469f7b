// Messages for the user, each written out the moment it is printed, and the
// end of the run on a failure. A message that cannot be written does not end
// the run: it is remembered, so that the run can still finish its file and
// then say so.
#ifndef TUNEPAK_APP_CONSOLE_H_
#define TUNEPAK_APP_CONSOLE_H_

#include <string_view>

#include "platform/files.h"

namespace app {

// Messages go to standard output, or to standard error when standard output
// may not be written to; when neither may, they are lost. A file's name
// after its label is shown with its control characters escaped, so that a
// name cannot forge a line or act on a terminal (see ShownName).
void Print(std::string_view text);
void Print(std::string_view label, std::string_view file_name);

// Keeps messages out of a file that the run reads or writes, the file at
// `path` or the one that `file` is open on: a standard stream that goes to
// it, as after ">> song.mmf", is never written to from now on. Returns
// whether one does.
bool KeepMessagesOutOf(const char* path);
bool KeepMessagesOutOf(const platform::File& file);

// Keeps messages off standard output for the rest of the run, as when it
// carries data.
void KeepMessagesOffStandardOutput();

// Sends failures' messages to standard error alone for the rest of the run,
// as when standard output carries what a script reads (JSON), which a line
// of text would spoil.
void KeepFailuresOffStandardOutput();

// True once a message could not be written whole (a closed pipe, a full
// disk, the file-size limit), or had nowhere to go.
bool MessagesLost();

// Writes `line` to standard error (unless it may not be written to), where
// a run says that its messages were lost.
void PrintError(std::string_view line);

// Prints a failure's `message`; when standard output has not taken all the
// messages, `message` goes to standard error too, and this returns true.
bool PrintFailure(std::string_view message);

// Prints a failure's `message` and ends the process with `status`. Nothing
// is closed or removed: what was written so far stays.
[[noreturn]] void Fail(std::string_view message, int status = 1);

// tunepak's line that says why a file failed, for standard error:
// "tunepak: song.mmf: No such file or directory", the name and the reason
// shown as ShownName shows them, so that neither can break the line.
std::string ReasonLine(std::string_view file_name, std::string_view reason);

// Prints a failure's `message` as Fail does, then on standard error the
// reason line of `file_name` and `reason` (taken before anything was
// printed, which could change it) and `hint`, a line or nothing; ends the
// process with status 1.
[[noreturn]] void FailBecause(std::string_view message,
                              std::string_view file_name,
                              std::string_view reason,
                              std::string_view hint = "");

}  // namespace app

#endif  // TUNEPAK_APP_CONSOLE_H_

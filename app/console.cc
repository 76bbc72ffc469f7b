// Messages, written out at once through the platform calls, and the end of a
// failed run.
#include "app/console.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "belldb/belldb.h"
#include "platform/streams.h"

namespace app {

using belldb::ShownName;
using platform::StandardStream;

namespace {

bool may_write_output = true;
bool may_write_error = true;
bool messages_lost = false;
bool failures_to_error = false;
// Whether the last text that each stream took left its line open, as
// "\nFile write error!" does.
bool line_open[2] = {};

bool& LineOpen(StandardStream stream) {
  return line_open[stream == StandardStream::kOutput ? 0 : 1];
}

// Writes `text` to `stream`, and notes whether it left its line open.
bool Write(StandardStream stream, std::string_view text) {
  if (!platform::WriteToStandardStream(stream, text)) return false;
  if (!text.empty()) LineOpen(stream) = text.back() != '\n';
  return true;
}

std::optional<StandardStream> MessageStream() {
  if (may_write_output) return StandardStream::kOutput;
  if (may_write_error) return StandardStream::kError;
  return std::nullopt;
}

// Bars each standard stream for which `goes_there` holds.
template <typename GoesThere>
bool KeepMessagesOut(GoesThere goes_there) {
  const bool output_goes_there = goes_there(StandardStream::kOutput);
  const bool error_goes_there = goes_there(StandardStream::kError);
  if (output_goes_there) may_write_output = false;
  if (error_goes_there) may_write_error = false;
  return output_goes_there || error_goes_there;
}

}  // namespace

void Print(std::string_view text) {
  const std::optional<StandardStream> stream = MessageStream();
  if (!stream || !Write(*stream, text)) messages_lost = true;
}

void Print(std::string_view label, std::string_view file_name) {
  Print(std::string(label) + ShownName(file_name));
}

bool KeepMessagesOutOf(const char* path) {
  return KeepMessagesOut([path](StandardStream stream) {
    return platform::StreamGoesToFile(stream, path);
  });
}

bool KeepMessagesOutOf(const platform::File& file) {
  return KeepMessagesOut([&file](StandardStream stream) {
    return platform::StreamGoesToFile(stream, file);
  });
}

void KeepMessagesOffStandardOutput() { may_write_output = false; }

void KeepFailuresOffStandardOutput() { failures_to_error = true; }

bool MessagesLost() { return messages_lost; }

void PrintError(std::string_view line) {
  if (!may_write_error) return;
  // A line of its own, also where a message on standard output left one
  // open on the same terminal.
  const bool open = LineOpen(StandardStream::kError) ||
                    (LineOpen(StandardStream::kOutput) &&
                     platform::StandardStreamsShareAPlace());
  Write(StandardStream::kError,
        open ? "\n" + std::string(line) : std::string(line));
}

bool PrintFailure(std::string_view message) {
  if (failures_to_error) {
    PrintError(message);
    return false;
  }
  Print(message);
  // A failure must not pass unsaid: when standard output has lost messages,
  // the reason goes to standard error too.
  if (!messages_lost || MessageStream() != StandardStream::kOutput) {
    return false;
  }
  PrintError(message);
  return true;
}

void Fail(std::string_view message, int status) {
  PrintFailure(message);
  std::exit(status);
}

std::string ReasonLine(std::string_view file_name, std::string_view reason) {
  return "tunepak: " + ShownName(file_name) + ": " + ShownName(reason) + "\n";
}

void FailBecause(std::string_view message, std::string_view file_name,
                 std::string_view reason, std::string_view hint) {
  PrintFailure(message);
  PrintError(ReasonLine(file_name, reason));
  if (!hint.empty()) PrintError(hint);
  std::exit(1);
}

}  // namespace app

// Messages, written out at once through the platform file, and the end of a
// failed run.
#include "belldb/console.h"

#include <cstdlib>
#include <string>

#include "belldb/file_io.h"

namespace belldb {
namespace {

StandardStream message_stream = StandardStream::kOutput;
bool messages_lost = false;

}  // namespace

void Print(std::string_view text) {
  if (!WriteToStandardStream(message_stream, text)) messages_lost = true;
}

void Print(std::string_view label, std::string_view file_name) {
  Print(std::string(label) + std::string(file_name));
}

void SendMessagesToStandardError() { message_stream = StandardStream::kError; }

bool MessagesLost() { return messages_lost; }

void PrintError(std::string_view line) {
  WriteToStandardStream(StandardStream::kError, line);
}

void Fail(std::string_view message) {
  Print(message);
  // A failure must not pass unsaid: when standard output has lost messages,
  // the reason goes to standard error too.
  if (messages_lost && message_stream == StandardStream::kOutput) {
    PrintError(message);
  }
  std::exit(1);
}

}  // namespace belldb

// Messages on standard output, and the end of the run on a failure. Every
// message is written out the moment it is printed.
#ifndef TUNEPAK_BELLDB_CONSOLE_H_
#define TUNEPAK_BELLDB_CONSOLE_H_

#include <string_view>

namespace belldb {

inline constexpr std::string_view kWriteErrorMessage = "\nFile write error!";
inline constexpr std::string_view kMemoryErrorMessage =
    "\nNot enough memory to allocate buffer\n";

void Print(std::string_view text);
void Print(std::string_view label, std::string_view file_name);

// Prints `message` and ends the process with status 1. Nothing is closed or
// removed: what was written so far stays.
[[noreturn]] void Fail(std::string_view message);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_CONSOLE_H_

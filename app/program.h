// What each of the two programs defines for the entry point they share
// (entry_point.cc), which readies the process and takes the command line.
#ifndef TUNEPAK_APP_PROGRAM_H_
#define TUNEPAK_APP_PROGRAM_H_

#include <span>
#include <string>
#include <string_view>

// Runs the program on its arguments, the program's own name left out, and
// returns its exit status.
int ProgramMain(std::span<const std::string> args);

// What the program says when memory runs out where it does not check for it
// itself (a few bytes of text, say); it then ends with status 1.
extern const std::string_view kOutOfMemoryMessage;

#endif  // TUNEPAK_APP_PROGRAM_H_

// What each of the two programs defines for the entry point they share
// (entry_point.cc), which readies the process and takes the command line.
#ifndef TUNEPAK_APP_PROGRAM_H_
#define TUNEPAK_APP_PROGRAM_H_

#include <span>
#include <string>

// Runs the program on its arguments, the program's own name left out, and
// returns its exit status.
int ProgramMain(std::span<const std::string> args);

#endif  // TUNEPAK_APP_PROGRAM_H_

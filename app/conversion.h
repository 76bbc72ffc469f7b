// The converter's run: the command line, the three files and the outcome,
// from the first check of the arguments to the closing "Done".
#ifndef TUNEPAK_APP_CONVERSION_H_
#define TUNEPAK_APP_CONVERSION_H_

#include <span>
#include <string>

namespace tunepak {

// Converts as `command_line` (without the program's name) asks: the
// options (tunepak_options.h), then name, MMF file name and optionally the
// name to form the output's name from; or, given --version or --help among
// the options, prints that. Returns the exit status after printing "Done":
// 0, or 1 when the file is complete but its messages could not all be
// written. Any failure ends the process, an option given wrong with 2.
int RunConversion(std::span<const std::string> command_line);

}  // namespace tunepak

#endif  // TUNEPAK_APP_CONVERSION_H_

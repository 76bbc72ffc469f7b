// tunepak's command line: the options, in GNU style, before the three
// positional arguments, and "--" that ends them.
#ifndef TUNEPAK_APP_TUNEPAK_OPTIONS_H_
#define TUNEPAK_APP_TUNEPAK_OPTIONS_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace tunepak {

struct Options {
  std::optional<std::string> output;  // -o, --output: the exact name
  std::optional<std::string> memo;    // --memo
  bool no_memo = false;               // --no-memo
  bool no_clobber = false;            // -n, --no-clobber
  bool help = false;                  // -h, --help (and /? on Windows)
  bool version = false;               // --version
  // Where the positional arguments begin in the command line: after the
  // options and the "--" that may end them.
  std::size_t first_positional = 0;
};

// Reads the options at the front of `args` (the command line without the
// program's name). The first argument that is no option ends them, and so
// does "--", after which every argument is positional whatever it begins
// with; "-" alone is positional too. Short options may be bundled ("-nh")
// and take a value attached or as the next argument ("-oFILE", "-o FILE");
// long ones as the next argument or after "=". `windows_help` also takes
// "/?" for --help. Nothing when the command line is bad usage, and then
// `*problem` says why, as "unknown option --frob".
std::optional<Options> ReadOptions(std::span<const std::string> args,
                                   bool windows_help, std::string* problem);

}  // namespace tunepak

#endif  // TUNEPAK_APP_TUNEPAK_OPTIONS_H_

// The entry point of both programs: the process is readied and the command
// line taken as the system holds it, then the program runs. Memory that runs
// out anywhere ends the run with the program's message, never with an abort.
#include <new>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/program.h"
#include "platform/pending_file.h"
#include "platform/utf16.h"

namespace {

template <typename Char>
int RunProgram(int argc, Char** argv) {
  if (!platform::PrepareProcess()) return 1;
  try {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
#ifdef _WIN32
      // Windows holds the command line in UTF-16: taken so, every name
      // arrives as typed, where the code page would change what it cannot
      // hold.
      args.push_back(platform::Utf8FromWide(argv[i]));
#else
      args.emplace_back(argv[i]);
#endif
    }
    return ProgramMain(args);
  } catch (const std::bad_alloc&) {
    app::Fail(kOutOfMemoryMessage);
  }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return RunProgram(argc, argv); }
#else
int main(int argc, char** argv) { return RunProgram(argc, argv); }
#endif

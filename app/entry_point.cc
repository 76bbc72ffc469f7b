// The entry point of both programs: the process is readied and the command
// line taken as the system holds it, then the program runs.
#include <string>
#include <vector>

#include "app/program.h"
#include "belldb/file_io.h"

#ifdef _WIN32
// Windows holds the command line in UTF-16: taken so, every name arrives as
// typed, where the code page would change what it cannot hold.
int wmain(int argc, wchar_t** argv) {
  if (!belldb::PrepareProcess()) return 1;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(belldb::Utf8FromWide(argv[i]));
  return ProgramMain(args);
}
#else
int main(int argc, char** argv) {
  if (!belldb::PrepareProcess()) return 1;
  return ProgramMain(
      std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
#endif

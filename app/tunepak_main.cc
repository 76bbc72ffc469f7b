// tunepak: packs one MMF sound file into a CVD bell database file.
#include "app/conversion.h"
#include "app/program.h"
#include "belldb/console.h"

const std::string_view kOutOfMemoryMessage = belldb::kMemoryErrorMessage;

int ProgramMain(std::span<const std::string> args) {
  return tunepak::RunConversion(args);
}

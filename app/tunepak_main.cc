// tunepak: packs one MMF sound file into a CVD bell database file.
#include "app/console.h"
#include "app/conversion.h"
#include "app/messages.h"
#include "app/program.h"

const std::string_view kOutOfMemoryMessage = tunepak::kMemoryError;

int ProgramMain(std::span<const std::string> args) {
  return tunepak::RunConversion(args);
}

// tunepak: packs one MMF sound file into a CVD bell database file.
#include "app/conversion.h"
#include "app/program.h"

int ProgramMain(std::span<const std::string> args) {
  tunepak::RunConversion(args);
  return 0;
}

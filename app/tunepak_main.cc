// tunepak: packs one MMF sound file into a CVD bell database file.
#include <span>

#include "app/conversion.h"
#include "belldb/file_io.h"

int main(int argc, char** argv) {
  if (!belldb::PrepareProcess()) return 1;
  tunepak::RunConversion(argc > 0 ? std::span(argv + 1, argc - 1)
                                  : std::span<char*>());
  return 0;
}

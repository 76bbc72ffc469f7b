// Messages on standard output, each written out at once through the
// platform file, and the end of a failed run.
#include "belldb/console.h"

#include <cstdlib>
#include <string>

#include "belldb/file_io.h"

namespace belldb {

void Print(std::string_view text) { WriteToStandardOutput(text); }

void Print(std::string_view label, std::string_view file_name) {
  Print(std::string(label) + std::string(file_name));
}

void Fail(std::string_view message) {
  Print(message);
  std::exit(1);
}

}  // namespace belldb

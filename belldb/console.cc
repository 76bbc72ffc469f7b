// Messages on standard output.
#include "belldb/console.h"

#include <cstdio>
#include <cstdlib>

namespace belldb {

void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void Print(std::string_view label, std::string_view file_name) {
  std::fwrite(label.data(), 1, label.size(), stdout);
  Print(file_name);
}

void Fail(std::string_view message) {
  Print(message);
  std::exit(1);
}

}  // namespace belldb

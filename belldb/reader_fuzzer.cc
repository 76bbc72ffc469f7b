// A libFuzzer target for the reader: any bytes at all must give either a
// database or a fault inside the file, and a database must list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "belldb/listing.h"
#include "belldb/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const auto read = belldb::ReadDatabase({data, size});
  if (const auto* damage = std::get_if<belldb::Damage>(&read)) {
    // The file's end is the one offset past its last byte that a fault
    // may name: where an item is cut short.
    if (damage->offset > size || damage->problem.empty()) std::abort();
  } else {
    belldb::ListDatabase(std::get<belldb::Database>(read));
  }
  return 0;
}

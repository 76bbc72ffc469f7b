// A libFuzzer target for the reader: any bytes at all must give either a
// database or a fault inside the file, and every record read must list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <variant>

#include "belldb/belldb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const belldb::ByteSource file =
      belldb::MemorySource(std::span<const std::uint8_t>(data, size));
  const auto read = belldb::ReadDatabase(file);
  if (std::holds_alternative<belldb::Unreadable>(read)) std::abort();
  if (const auto* damage = std::get_if<belldb::Damage>(&read)) {
    // The file's end is the one offset past its last byte that a fault
    // may name: where an item is cut short.
    if (damage->offset > size || damage->problem.empty()) std::abort();
    return 0;
  }
  const belldb::TextEncoding ascii;
  const auto& database = std::get<belldb::Database>(read);
  const belldb::Listing listing =
      belldb::ListFront(file, database, ascii, [](std::string_view) {});
  belldb::JsonListing json = belldb::JsonFront("fuzzed.cvd", file, database,
                                               ascii, [](std::string_view) {});
  belldb::ReadDatabase(file, [&](const belldb::Record& record) {
    belldb::ListRecord(listing, record);
    belldb::JsonRecord(json, record);
  });
  belldb::JsonEnd(json);
  return 0;
}

// tunepak's note on data that are not a sound.
#include "app/data_note.h"

#include <algorithm>

#include "belldb/belldb.h"

namespace tunepak {

using belldb::Counted;
using belldb::kDatabaseName;
using belldb::kDatabaseNameSize;
using belldb::kSmafFileChunkId;
using belldb::QuoteText;
using belldb::ShownName;
using belldb::TextOf;

namespace {

// A CVD file begins with the database name in its zero-filled area.
bool BeginsAsCvdFile(std::span<const std::uint8_t> head) {
  if (head.size() < kDatabaseNameSize) return false;
  const auto fill = head.subspan(kDatabaseName.size(),
                                 kDatabaseNameSize - kDatabaseName.size());
  return TextOf(head.first(kDatabaseName.size())) == kDatabaseName &&
         std::all_of(fill.begin(), fill.end(),
                     [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::string DataNote(std::string_view file_name, std::uint64_t length,
                     std::span<const std::uint8_t> head) {
  const std::string note = "tunepak: note: " + ShownName(file_name);
  constexpr const char* kPacked = "; packed as it is\n";
  if (length == 0) return note + " is empty" + kPacked;
  if (BeginsAsCvdFile(head)) {
    return note + " is a CVD file, not a sound" + kPacked;
  }
  const std::string_view magic =
      TextOf(head.first(std::min(head.size(), kSmafFileChunkId.size())));
  if (magic == kSmafFileChunkId) return "";
  // The first bytes, escaped as cvdinfo's look at the sound shows them.
  const std::string why =
      length < kSmafFileChunkId.size()
          ? "its " + Counted(length, "byte") + (length == 1 ? " is " : " are ")
          : std::string("it begins ");
  return note + " does not look like SMAF (" + why + QuoteText(magic) + ")" +
         kPacked;
}

}  // namespace tunepak

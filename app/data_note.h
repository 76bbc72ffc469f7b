// tunepak's note on data that are not a sound, which it packs all the same:
// an empty file, a CVD file, or data that do not begin as SMAF does.
#ifndef TUNEPAK_APP_DATA_NOTE_H_
#define TUNEPAK_APP_DATA_NOTE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "belldb/belldb.h"

namespace tunepak {

// The bytes at the front of the data that the note looks at: as many as a
// CVD file's database name takes, with its zero fill.
inline constexpr std::size_t kNoteHeadSize = belldb::kDatabaseNameSize;

// The line for standard error about the data of the file `file_name`,
// `length` bytes that begin with `head` (all of them, up to kNoteHeadSize):
// "tunepak: note: song.wav does not look like SMAF (it begins "RIFF");
// packed as it is". Empty for data that begin as SMAF does.
std::string DataNote(std::string_view file_name, std::uint64_t length,
                     std::span<const std::uint8_t> head);

}  // namespace tunepak

#endif  // TUNEPAK_APP_DATA_NOTE_H_

// Unit tests of the note on data that are not a sound: which data get one,
// in which words, with their first bytes and the file's name shown safely.
#include "app/data_note.h"

#include <gtest/gtest.h>

#include <string>

#include "belldb/test_support.h"

namespace tunepak {
namespace {

using belldb::AsBytes;
using belldb::Chunk;
using belldb::Smaf;

TEST(DataNoteTest, TellsWhatTheDataAreWhenTheyAreNoSound) {
  const std::string cvd_name =
      std::string("^^MYBELL_DB") + std::string(9, '\0');
  const struct {
    std::string name;
    std::string data;
    std::string note;
  } kCases[] = {
      {"song.mmf", "", "tunepak: note: song.mmf is empty; packed as it is\n"},
      {"old.cvd", cvd_name + "\x0a",
       "tunepak: note: old.cvd is a CVD file, not a sound; packed as it is\n"},
      {"song.wav", "RIFF\x24\x08\0\0WAVE",
       "tunepak: note: song.wav does not look like SMAF (it begins \"RIFF\"); "
       "packed as it is\n"},
      // At most four bytes, each that is not printable ASCII escaped.
      {"z", std::string("\0\x01\x80\xff\x1b", 5),
       "tunepak: note: z does not look like SMAF (it begins "
       "\"\\x00\\x01\\x80\\xff\"); packed as it is\n"},
      {"q", "\"\\\r\nMMMD",
       "tunepak: note: q does not look like SMAF (it begins "
       "\"\\\"\\\\\\r\\n\"); packed as it is\n"},
      {"mm", "MM",
       "tunepak: note: mm does not look like SMAF (its 2 bytes are \"MM\"); "
       "packed as it is\n"},
      {"e", "\x1b",
       "tunepak: note: e does not look like SMAF (its 1 byte is \"\\x1b\"); "
       "packed as it is\n"},
      // The database name must stand alone in its zero-filled area.
      {"n", "^^MYBELL_DB",
       "tunepak: note: n does not look like SMAF (it begins \"^^MY\"); packed "
       "as it is\n"},
      {"x", "^^MYBELL_DBX" + std::string(8, '\0'),
       "tunepak: note: x does not look like SMAF (it begins \"^^MY\"); packed "
       "as it is\n"},
      // A name cannot break the line or act on a terminal.
      {"a\nb\x1b[2J\xc2\x9b.mmf", "",
       "tunepak: note: a\\nb\\x1b[2J\\u009b.mmf is empty; packed as it is\n"},
      // Data that begin as SMAF does get none, whole or not.
      {"song.mmf", Smaf(Chunk("CNTI", "\0\0\0\0\0")), ""},
      {"song.mmf", "MMMD", ""},
      {"song.mmf", "MMMD\0\x01", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto bytes = AsBytes(c.data);
    EXPECT_EQ(DataNote(c.name, bytes.size(),
                       bytes.first(std::min(bytes.size(), kNoteHeadSize))),
              c.note);
  }
}

}  // namespace
}  // namespace tunepak

// A CVD file named on cvdinfo's command line: its name for the system and for
// messages, opening it, checking it whole, and the lines that say what failed.
#ifndef TUNEPAK_APP_CVD_FILE_H_
#define TUNEPAK_APP_CVD_FILE_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "belldb/belldb.h"
#include "platform/file_reader.h"
#include "platform/files.h"

namespace cvdinfo {

// A file's name, for the system and for messages: a name may hold any
// byte, and one taken from a folder by a wildcard is nobody's typing.
struct FileName {
  explicit FileName(std::string given)
      : name(std::move(given)), path(name), shown(belldb::ShownName(name)) {}

  std::string name;   // as given, or as a wildcard found it
  std::string path;   // that opens it (on Windows, one found: by \\?\)
  std::string shown;  // in messages
  bool is_stream_target = false;  // a standard stream goes to the file
};

// Why a file could not be read: what failed, and the reason, the system's
// or ours (see platform::FailureReason); none where a standard stream goes to
// the file.
enum class Failure { kIsStream, kCannotOpen, kCannotRead };
struct Failed {
  Failure failure = Failure::kCannotRead;
  std::string reason;
};

// The line for people ("cvdinfo: cannot open song.cvd: No such file or
// directory"), and the words alone, without the reason ("cannot open").
std::string FailureLine(const Failed& failed, const FileName& name);
std::string_view FailureWords(Failure failure);

// The reason after the file's name in a failure's line: ": " and the reason
// shown safely, or nothing.
std::string ReasonPart(std::string_view reason);

std::string DamageLine(const FileName& name, const belldb::Damage& damage);

// A file open for reading, closed when the work on it is over, whichever
// way it ends: a run over many files must not keep the failed ones open.
struct OpenFile {
  explicit OpenFile(platform::InputFile input)
      : reader{.file = std::move(input.file), .size = input.length} {}

  platform::FileReader reader;
};

// Opens the file `name` into `file`, unless it is one that a standard
// stream goes to: then it is left unread.
std::optional<Failed> Open(const FileName& name, std::optional<OpenFile>& file);

// The failure of a read of `reader`'s file, which has failed.
Failed ReadFailure(const platform::FileReader& reader);

// A CVD file's bytes as they are read: of an open file, or of memory, as the
// page holds them. After a read, `whole` tells whether the bytes read were
// all there is and as they were, and `failure` why not.
struct Readable {
  belldb::ByteSource source;
  std::function<bool()> whole;
  std::function<Failed()> failure;
};
Readable ReadableOf(platform::FileReader& reader);
Readable ReadableOf(std::span<const std::uint8_t> bytes);

// Reads and checks the file whole, handing each record to `visit`.
using Checked = std::variant<belldb::Database, belldb::Damage, Failed>;
Checked Check(const Readable& file,
              const belldb::RecordVisitor& visit = nullptr);

}  // namespace cvdinfo

#endif  // TUNEPAK_APP_CVD_FILE_H_

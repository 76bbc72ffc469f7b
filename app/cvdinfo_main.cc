// cvdinfo: shows what CVD bell database files hold, tells whether they are
// damaged, and takes the sound data or the memo back out of one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/program.h"
#include "belldb/byte_source.h"
#include "belldb/console.h"
#include "belldb/file_io.h"
#include "belldb/format.h"
#include "belldb/listing.h"
#include "belldb/reader.h"
#include "belldb/text.h"

namespace {

using belldb::Fail;

constexpr std::string_view kUsage =
    "Usage: cvdinfo [--check] FILE...\n"
    "       cvdinfo --extract OUT FILE\n"
    "       cvdinfo --extract-memo OUT FILE\n";
constexpr int kBadUsageStatus = 2;
// The OUT that stands for standard output.
constexpr std::string_view kStandardOutput = "-";
// A file taken out gets the usual permissions: read and write for all,
// under the umask.
constexpr unsigned kNewFileMode = 0666;

// What an extraction takes out of the file's one record: a field's bytes,
// a text without its terminating zero.
struct Extraction {
  const belldb::PropertyDef& field;
  std::string_view what;  // in messages
};
constexpr Extraction kSound{belldb::kAlmData, "sound"};
constexpr Extraction kMemo{belldb::kAlmMemo, "memo"};

// A file's name, for the system and for messages: a name may hold any
// byte, and one taken from a folder by a wildcard is nobody's typing.
struct FileName {
  explicit FileName(std::string name)
      : path(std::move(name)), shown(belldb::ShownName(path)) {}

  std::string path;
  std::string shown;
  bool is_stream_target = false;  // a standard stream goes to the file
};

struct Arguments {
  std::vector<FileName> files;
  bool check_only = false;
  const Extraction* extraction = nullptr;  // for --extract and --extract-memo
  std::optional<FileName> out;
};

std::optional<Arguments> ParseArguments(std::span<const std::string> args) {
  // A name that starts with "-" is taken for an option; "./-x" is a file.
  const auto is_name = [](std::string_view arg) {
    return !arg.empty() && !arg.starts_with('-');
  };
  Arguments arguments;
  std::span<const std::string> files = args;
  if (!args.empty() &&
      (args[0] == "--extract" || args[0] == "--extract-memo")) {
    if (args.size() < 3 || !(is_name(args[1]) || args[1] == kStandardOutput)) {
      return std::nullopt;
    }
    arguments.extraction = args[0] == "--extract" ? &kSound : &kMemo;
    arguments.out.emplace(args[1]);
    files = args.subspan(2);
  } else if (!args.empty() && args[0] == "--check") {
    arguments.check_only = true;
    files = args.subspan(1);
  }
  if (files.empty() || !std::ranges::all_of(files, is_name)) {
    return std::nullopt;
  }
  for (const std::string& file : files) {
    for (std::string& name : belldb::ExpandWildcards(file)) {
      arguments.files.emplace_back(std::move(name));
    }
  }
  if (arguments.extraction && arguments.files.size() != 1) return std::nullopt;
  return arguments;
}

// A file open for reading, closed when the work on it is over, whichever
// way it ends: a run over many files must not keep the failed ones open.
struct OpenFile {
  explicit OpenFile(const belldb::InputFile& input)
      : reader{.file = input.handle, .size = input.length} {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { belldb::CloseFile(reader.file); }

  belldb::FileReader reader;
};

// Opens the file `name` into `file`; when it cannot, the line that says why.
std::optional<std::string> Open(const FileName& name,
                                std::optional<OpenFile>& file) {
  const auto goes_to_stream = [&name] {
    return "cvdinfo: " + name.shown +
           " is standard output or standard error; it is left as it was\n";
  };
  // Asked by name before the run, so that not even "cannot open" goes into
  // a file that the shell could open and this program cannot; and again
  // once open.
  if (name.is_stream_target) return goes_to_stream();
  const std::optional<belldb::InputFile> input =
      belldb::OpenInputFile(name.path.c_str());
  if (!input) return "cvdinfo: cannot open " + name.shown + "\n";
  file.emplace(*input);
  if (belldb::KeepMessagesOutOf(file->reader.file)) {
    file.reset();
    return goes_to_stream();
  }
  return std::nullopt;
}

std::string CannotRead(const FileName& name) {
  return "cvdinfo: cannot read " + name.shown + "\n";
}

// Reads and checks the open file, handing each record to `visit`. Returns
// its front, or the line that says why it is damaged or cannot be read.
std::variant<belldb::Database, std::string> Check(
    const FileName& name, belldb::FileReader& reader,
    const belldb::RecordVisitor& visit = nullptr) {
  auto read = belldb::ReadDatabase(belldb::SourceOf(reader), visit);
  if (!belldb::EndsWhereMeasured(reader)) return CannotRead(name);
  if (const auto* damage = std::get_if<belldb::Damage>(&read)) {
    return name.shown + ": byte " + std::to_string(damage->offset) + ": " +
           damage->problem + "\n";
  }
  return std::move(std::get<belldb::Database>(read));
}

// Copies `length` bytes of `reader`'s file from `offset` to `out` through
// a buffer of a fixed size, however large the data. A file that has grown
// meanwhile has changed, and fails the copy as unreadable.
enum class Copied { kWhole, kReadFailed, kWriteFailed };
Copied CopyOut(belldb::FileReader& reader, std::uint64_t offset,
               std::uint64_t length, belldb::FileHandle out) {
  constexpr std::size_t kPiece = 256 << 10;
  const belldb::ByteSource source = belldb::SourceOf(reader);
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length)));
  for (std::uint64_t done = 0; done < length;) {
    const auto piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(kPiece, length - done));
    if (!source.read(offset + done, std::span(buffer).first(piece))) {
      return Copied::kReadFailed;
    }
    if (!belldb::WriteExact(out, buffer.data(), piece)) {
      return Copied::kWriteFailed;
    }
    done += piece;
  }
  return belldb::EndsWhereMeasured(reader) ? Copied::kWhole
                                           : Copied::kReadFailed;
}

// Writes `field` of the file `name`, `length` bytes from `offset`, to a new
// file `out`, or to standard output for "-". A file that is there already
// is never touched, and none is left that was not written whole.
void WriteOut(belldb::FileReader& reader, std::uint64_t offset,
              std::uint64_t length, const FileName& out, const FileName& name,
              std::string_view field) {
  if (out.path == kStandardOutput) {
    const std::optional<belldb::FileHandle> output =
        belldb::StandardOutputForData();
    // Raw bytes could act on a terminal as control sequences.
    if (output && belldb::IsTerminal(*output)) {
      Fail("cvdinfo: standard output is a terminal; " + std::string(field) +
           " is not written to it\n");
    }
    if (!output) Fail("cvdinfo: cannot write to standard output\n");
    switch (CopyOut(reader, offset, length, *output)) {
      case Copied::kWhole:
        return;  // standard output holds the data and nothing else
      case Copied::kReadFailed:
        Fail(CannotRead(name));
      case Copied::kWriteFailed:
        Fail("cvdinfo: cannot write to standard output\n");
    }
  }
  // The bytes go into a file of our own beside OUT, which takes the name
  // OUT only when whole, and only if nothing has taken it meanwhile: a run
  // that fails or is interrupted leaves no OUT.
  const std::string already_exists =
      "cvdinfo: " + out.shown + " already exists; it is left as it was\n";
  if (belldb::PathExists(out.path.c_str())) Fail(already_exists);
  bool folder_refuses = false;
  const std::optional<belldb::FileHandle> file =
      belldb::CreatePendingFile(out.path, kNewFileMode, &folder_refuses);
  if (!file) Fail("cvdinfo: cannot create " + out.shown + "\n");
  const Copied copied = CopyOut(reader, offset, length, *file);
  if (!belldb::CloseFile(*file) || copied != Copied::kWhole) {
    const bool removed = belldb::RemovePendingFile();
    if (copied == Copied::kReadFailed) {
      Fail("cvdinfo: cannot read " + name.shown +
           (removed
                ? "\n"
                : ", nor remove the file written beside " + out.shown + "\n"));
    }
    Fail("cvdinfo: cannot write " + out.shown +
         (removed ? "; it is removed\n" : ", nor remove it\n"));
  }
  bool exists = false;
  if (!belldb::MovePendingFileToNew(out.path, &exists)) {
    // A folder may take new files and let none be removed (append-only).
    const bool removed = belldb::RemovePendingFile();
    if (exists && removed) Fail(already_exists);
    Fail("cvdinfo: cannot create " + out.shown +
         (removed ? "\n" : ", nor remove the file written beside it\n"));
  }
  belldb::Print(name.shown + ": " + belldb::Counted(length, "byte") + " of " +
                std::string(field) + " written to " + out.shown + "\n");
}

// Takes a field of the file's one record out, when the whole file is
// undamaged.
void Extract(const Arguments& arguments) {
  const FileName& name = arguments.files.front();
  const belldb::PropertyDef& field = arguments.extraction->field;
  std::optional<OpenFile> file;
  if (const auto failure = Open(name, file)) Fail(*failure);

  // The field's data stay where they are in the file.
  std::optional<belldb::Field> found;
  const auto checked =
      Check(name, file->reader, [&found, &field](const belldb::Record& record) {
        const belldb::Field* value = belldb::FindField(record, field.id);
        if (record.number == 1 && value != nullptr) found = *value;
      });
  if (const auto* failure = std::get_if<std::string>(&checked)) Fail(*failure);
  const std::uint32_t records =
      std::get<belldb::Database>(checked).record_count;
  if (records != 1) {
    Fail(name.shown + ": " + belldb::Counted(records, "record") + "; the " +
         std::string(arguments.extraction->what) +
         " can be taken only from a file of one\n");
  }
  if (!found) {
    Fail(name.shown + ": its record has no " + std::string(field.name) +
         " field\n");
  }
  // A text without its zero byte.
  const std::uint64_t length =
      found->length - (field.type == belldb::ValueType::kText ? 1 : 0);
  WriteOut(file->reader, found->data_offset, length, *arguments.out, name,
           field.name);
}

// A listing or message that standard output did not take whole fails the
// run, and standard error says so.
int Finish(int status) {
  if (!belldb::MessagesLost()) return status;
  belldb::PrintError("cvdinfo: cannot write to standard output\n");
  return status == 0 ? 1 : status;
}

// Checks each file and lists it, or with `check_only` says only what is
// wrong. Returns the run's status: 1 when any file is damaged or could not
// be read.
int Inspect(const Arguments& arguments) {
  // The text goes out in pieces of about 64 KiB: a write for each line
  // would be slow for a file of many records, or a run of many files, and
  // a whole listing may be many times its file's size.
  constexpr std::size_t kPieceSize = 64 << 10;
  std::string pending;
  const auto flush = [&pending] {
    if (pending.empty()) return;  // a quiet check may print nothing at all
    belldb::Print(pending);
    pending.clear();
  };
  const auto out = [&pending, &flush](std::string_view text) {
    if (belldb::MessagesLost()) return;  // the rest would be lost too
    pending += text;
    if (pending.size() >= kPieceSize) flush();
  };
  // A failure's line goes out at once, so that it can go to standard error
  // in its place when standard output has not taken everything.
  int status = 0;
  bool failure_said_elsewhere = false;
  const auto fail = [&](const std::string& line) {
    flush();
    failure_said_elsewhere |= belldb::PrintFailure(line);
    status = 1;
  };
  // Of several files, each listing stands under its file's name.
  const bool headed = !arguments.check_only && arguments.files.size() > 1;
  bool listed = false;
  for (const FileName& name : arguments.files) {
    if (headed && &name != &arguments.files.front()) out("\n");
    std::optional<OpenFile> file;
    if (const auto failure = Open(name, file)) {
      fail(*failure);
      continue;
    }
    const auto checked = Check(name, file->reader);
    if (const auto* failure = std::get_if<std::string>(&checked)) {
      fail(*failure);
      continue;
    }
    if (arguments.check_only) continue;
    // Checked whole, the file is read again to be listed, so that a damaged
    // one gets only its line.
    listed = true;
    if (headed) out(name.shown + ":\n");
    const belldb::ByteSource source = belldb::SourceOf(file->reader);
    const belldb::Listing listing =
        belldb::ListFront(source, std::get<belldb::Database>(checked), out);
    const auto again =
        belldb::ReadDatabase(source, [&listing](const belldb::Record& record) {
          belldb::ListRecord(listing, record);
        });
    // Unless it changed meanwhile.
    if (!std::holds_alternative<belldb::Database>(again) ||
        !belldb::EndsWhereMeasured(file->reader)) {
      fail(CannotRead(name));
    }
  }
  flush();
  // Lost failure lines have been told in their place; a lost listing is
  // told too.
  return failure_said_elsewhere && !listed ? status : Finish(status);
}

}  // namespace

const std::string_view kOutOfMemoryMessage = "cvdinfo: not enough memory\n";

int ProgramMain(std::span<const std::string> args) {
  if (args.size() == 1 && args[0] == "--help") {
    belldb::Print(kUsage);
    return Finish(0);
  }
  std::optional<Arguments> arguments = ParseArguments(args);
  if (!arguments) Fail(kUsage, kBadUsageStatus);
  // Nothing printed may go into a file of the run, as after ">> song.cvd":
  // a file that a standard stream goes to is not even read, and that
  // stream is written to by no file's line. OUT must not exist at all, so
  // its name is all there is to ask; standard output as OUT holds the data.
  if (arguments->out && arguments->out->path == kStandardOutput) {
    belldb::KeepMessagesOffStandardOutput();
  } else if (arguments->out) {
    belldb::KeepMessagesOutOf(arguments->out->path.c_str());
  }
  for (FileName& name : arguments->files) {
    name.is_stream_target = belldb::KeepMessagesOutOf(name.path.c_str());
  }
  if (!arguments->extraction) return Inspect(*arguments);
  Extract(*arguments);
  return Finish(0);
}

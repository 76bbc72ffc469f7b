// Taking the sound data or the memo out of a CVD file.
#include "app/extraction.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/console.h"
#include "belldb/belldb.h"
#include "platform/destination.h"
#include "platform/file_reader.h"
#include "platform/files.h"
#include "platform/pending_file.h"
#include "platform/reasons.h"
#include "platform/streams.h"

namespace cvdinfo {
namespace {

using app::Fail;

// A file taken out gets the usual permissions: read and write for all,
// under the umask.
constexpr unsigned kNewFileMode = 0666;

// Copies `length` bytes of `reader`'s file from `offset` to `out` through
// a buffer of a fixed size, however large the data. A file that has grown
// meanwhile has changed, and fails the copy as unreadable (the reader says
// why); a failed write's reason goes to `*write_reason`.
enum class Copied { kWhole, kReadFailed, kWriteFailed };
Copied CopyOut(platform::FileReader& reader, std::uint64_t offset,
               std::uint64_t length, const platform::File& out,
               std::string* write_reason) {
  constexpr std::size_t kPiece = 256 << 10;
  bool written = true;
  const bool read = belldb::ReadInPieces(
      belldb::Window(platform::SourceOf(reader), offset, length), kPiece,
      [&out, &written, write_reason](std::span<const std::uint8_t> piece,
                                     bool) {
        written = platform::WriteExact(out, piece.data(), piece.size());
        if (!written) *write_reason = platform::FailureReason();
        return written;
      });
  if (!read) return Copied::kReadFailed;
  if (!written) return Copied::kWriteFailed;
  return platform::EndsWhereMeasured(reader) ? Copied::kWhole
                                             : Copied::kReadFailed;
}

// Writes `field` of the file `name`, `length` bytes from `offset`, to a new
// file `out`, or to standard output for "-". A file that is there already
// is never touched, and none is left that was not written whole.
void WriteOut(platform::FileReader& reader, std::uint64_t offset,
              std::uint64_t length, const FileName& out, const FileName& name,
              std::string_view field) {
  if (out.path == kStandardOutput) {
    const std::optional<platform::File> output =
        platform::StandardOutputForData();
    // Raw bytes could act on a terminal as control sequences.
    if (output && platform::IsTerminal(*output)) {
      Fail("cvdinfo: standard output is a terminal; " + std::string(field) +
           " is not written to it\n");
    }
    if (!output) Fail("cvdinfo: cannot write to standard output\n");
    std::string unused;
    switch (CopyOut(reader, offset, length, *output, &unused)) {
      case Copied::kWhole:
        return;  // standard output holds the data and nothing else
      case Copied::kReadFailed:
        Fail(FailureLine(ReadFailure(reader), name));
      case Copied::kWriteFailed:
        Fail("cvdinfo: cannot write to standard output\n");
    }
  }
  // The bytes go into a file of our own beside OUT, which takes the name
  // OUT only when whole, and only if nothing has taken it meanwhile: a run
  // that fails or is interrupted leaves no OUT.
  const std::string already_exists =
      "cvdinfo: " + out.shown + " already exists; it is left as it was\n";
  if (platform::NamesDevice(out.path.c_str())) {
    Fail("cvdinfo: " + out.shown + " " +
         std::string(platform::kIsDeviceReason) +
         "; nothing is written to it\n");
  }
  if (platform::PathExists(out.path.c_str())) Fail(already_exists);
  // The folder is opened once: the file is written and brought in there,
  // wherever a link on the way leads later.
  const std::optional<platform::Folder> folder =
      platform::OpenFolderOf(out.path);
  bool folder_refuses = false;
  std::optional<platform::File> file =
      folder ? platform::CreatePendingFile(*folder, out.path, kNewFileMode,
                                           &folder_refuses)
             : std::nullopt;
  if (!file) {
    Fail("cvdinfo: cannot create " + out.shown +
         ReasonPart(platform::FailureReason()) + "\n");
  }
  // The reason of a failure that ends the copy, or of the closing, is
  // taken before anything else is tried.
  std::string write_reason;
  const Copied copied = CopyOut(reader, offset, length, *file, &write_reason);
  const bool closed = file->Close();
  if (!closed && copied == Copied::kWhole) {
    write_reason = platform::FailureReason();
  }
  if (!closed || copied != Copied::kWhole) {
    const bool removed = platform::RemovePendingFile();
    if (copied == Copied::kReadFailed) {
      Fail("cvdinfo: cannot read " + name.shown +
           ReasonPart(reader.failure_reason) +
           (removed
                ? "\n"
                : ", nor remove the file written beside " + out.shown + "\n"));
    }
    Fail("cvdinfo: cannot write " + out.shown + ReasonPart(write_reason) +
         (removed ? "; it is removed\n" : ", nor remove it\n"));
  }
  bool exists = false;
  if (!platform::MovePendingFileToNew(out.path, &exists)) {
    // A folder may take new files and let none be removed (append-only).
    const std::string reason = platform::FailureReason();
    const bool removed = platform::RemovePendingFile();
    if (exists && removed) Fail(already_exists);
    Fail("cvdinfo: cannot create " + out.shown + ReasonPart(reason) +
         (removed ? "\n" : ", nor remove the file written beside it\n"));
  }
  app::Print(name.shown + ": " + belldb::Counted(length, "byte") + " of " +
             std::string(field) + " written to " + out.shown + "\n");
}

}  // namespace

std::variant<Located, std::string> Locate(const Extraction& extraction,
                                          const FileName& name,
                                          const Readable& file) {
  const belldb::PropertyDef& field = extraction.field;
  // The field's data stay where they are in the file.
  std::optional<belldb::Field> found;
  const Checked checked =
      Check(file, [&found, &field](const belldb::Record& record) {
        const belldb::Field* value = belldb::FindField(record, field.id);
        if (record.number == 1 && value != nullptr) found = *value;
      });
  if (const auto* failure = std::get_if<Failed>(&checked)) {
    return FailureLine(*failure, name);
  }
  if (const auto* damage = std::get_if<belldb::Damage>(&checked)) {
    return DamageLine(name, *damage);
  }
  const std::uint32_t records =
      std::get<belldb::Database>(checked).record_count;
  if (records != 1) {
    return name.shown + ": " + belldb::Counted(records, "record") + "; the " +
           std::string(extraction.what) +
           " can be taken only from a file of one\n";
  }
  if (!found) {
    return name.shown + ": its record has no " + std::string(field.name) +
           " field\n";
  }
  // A text without its zero byte.
  return Located{
      found->data_offset,
      found->length - (field.type == belldb::ValueType::kText ? 1u : 0u)};
}

void Extract(const Extraction& extraction, const FileName& name,
             const FileName& out) {
  std::optional<OpenFile> file;
  if (const auto failure = Open(name, file)) Fail(FailureLine(*failure, name));
  const auto located = Locate(extraction, name, ReadableOf(file->reader));
  if (const auto* line = std::get_if<std::string>(&located)) Fail(*line);
  const Located& data = std::get<Located>(located);
  WriteOut(file->reader, data.offset, data.length, out, name,
           extraction.field.name);
}

}  // namespace cvdinfo

// cvdinfo: shows what a CVD bell database file holds, tells whether it is
// damaged, and takes the sound data back out of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/program.h"
#include "belldb/console.h"
#include "belldb/file_io.h"
#include "belldb/listing.h"
#include "belldb/reader.h"
#include "belldb/text.h"

namespace {

using belldb::Fail;

constexpr std::string_view kUsage = "Usage: cvdinfo [--extract OUT] FILE\n";
constexpr int kBadUsageStatus = 2;

struct Arguments {
  std::string cvd;
  std::optional<std::string> extract_to;
};

std::optional<Arguments> ParseArguments(std::span<const std::string> args) {
  // A name that starts with "-" is taken for an option; "./-x" is a file.
  const auto is_name = [](std::string_view arg) {
    return !arg.empty() && !arg.starts_with('-');
  };
  if (args.size() == 1 && is_name(args[0])) return Arguments{args[0], {}};
  if (args.size() == 3 && args[0] == "--extract" && is_name(args[1]) &&
      is_name(args[2])) {
    return Arguments{args[2], args[1]};
  }
  return std::nullopt;
}

struct BufferRelease {
  void operator()(std::uint8_t* buffer) const { belldb::ReleaseBuffer(buffer); }
};
using Buffer = std::unique_ptr<std::uint8_t[], BufferRelease>;

// Writes the sound data of the file's one record to a new file `out`. A file
// that is there already is never touched, and one that cannot be written
// whole is removed.
void Extract(const belldb::Database& database,
             const std::optional<std::span<const std::uint8_t>>& sound,
             const std::string& cvd, const std::string& out) {
  if (database.record_count != 1) {
    Fail(cvd + ": " + belldb::Counted(database.record_count, "record") +
         "; the sound can be taken only from a file of one\n");
  }
  if (!sound) Fail(cvd + ": its record has no AlmData field\n");

  bool exists = false;
  const std::optional<belldb::FileHandle> file =
      belldb::CreateNewFile(out.c_str(), &exists);
  if (!file && exists) {
    Fail("cvdinfo: " + out + " already exists; it is left as it was\n");
  }
  if (!file) Fail("cvdinfo: cannot create " + out + "\n");
  const bool written = belldb::WriteExact(*file, sound->data(), sound->size());
  if (!belldb::CloseFile(*file) || !written) {
    Fail("cvdinfo: cannot write " + out +
         (belldb::RemoveFile(out.c_str()) ? "; it is removed\n"
                                          : ", nor remove it\n"));
  }
  belldb::Print(cvd + ": " + belldb::Counted(sound->size(), "byte") +
                " of AlmData written to " + out + "\n");
}

// Lists a file that has been checked, a record at a time. The text goes out
// in pieces of about 64 KiB: a write for each line would be slow for a file
// of many records, and the whole listing may be many times the file's size.
void List(const belldb::Database& database,
          std::span<const std::uint8_t> file) {
  constexpr std::size_t kPieceSize = 64 << 10;
  std::string pending;
  const auto out = [&pending](std::string_view text) {
    if (belldb::MessagesLost()) return;  // the rest would be lost too
    pending += text;
    if (pending.size() >= kPieceSize) {
      belldb::Print(pending);
      pending.clear();
    }
  };
  const belldb::Listing listing = belldb::ListFront(database, out);
  belldb::ReadDatabase(file, [&listing](const belldb::Record& record) {
    belldb::ListRecord(listing, record);
  });
  belldb::Print(pending);
}

// A listing or message that standard output did not take whole fails the
// run, and standard error says so.
int Finish(int status) {
  if (!belldb::MessagesLost()) return status;
  belldb::PrintError("cvdinfo: cannot write to standard output\n");
  return status == 0 ? 1 : status;
}

}  // namespace

const std::string_view kOutOfMemoryMessage = "cvdinfo: not enough memory\n";

int ProgramMain(std::span<const std::string> args) {
  if (args.size() == 1 && args[0] == "--help") {
    belldb::Print(kUsage);
    return Finish(0);
  }
  const std::optional<Arguments> arguments = ParseArguments(args);
  if (!arguments) Fail(kUsage, kBadUsageStatus);
  const std::string& cvd = arguments->cvd;
  // Nothing printed may go into a file of the run, as after ">> song.cvd":
  // a file that a standard stream goes to is not even read. Each is asked
  // by name first, so that not even "cannot open" goes into a FILE that
  // the shell could open and this program cannot, and FILE again once open.
  // OUT must not exist at all, so its name is all there is to ask.
  if (arguments->extract_to) {
    belldb::KeepMessagesOutOf(arguments->extract_to->c_str());
  }
  const std::string goes_to_stream =
      "cvdinfo: " + cvd +
      " is standard output or standard error; it is left as it was\n";
  if (belldb::KeepMessagesOutOf(cvd.c_str())) Fail(goes_to_stream);

  // The whole file is read, and checked before anything is shown or written.
  const std::optional<belldb::InputFile> input =
      belldb::OpenInputFile(cvd.c_str());
  if (!input) Fail("cvdinfo: cannot open " + cvd + "\n");
  if (belldb::KeepMessagesOutOf(input->handle)) Fail(goes_to_stream);
  const Buffer bytes(belldb::TakeBuffer(input->length));
  if (!bytes) Fail("cvdinfo: not enough memory to read " + cvd + "\n");
  const std::span<const std::uint8_t> file(
      bytes.get(), static_cast<std::size_t>(input->length));
  if (!belldb::ReadToEnd(input->handle, bytes.get(), file.size())) {
    Fail("cvdinfo: cannot read " + cvd + "\n");
  }
  belldb::CloseFile(input->handle);

  // The sound data stay where they are in the file's bytes.
  std::optional<std::span<const std::uint8_t>> sound;
  const std::variant<belldb::Database, belldb::Damage> read =
      belldb::ReadDatabase(file, [&sound](const belldb::Record& record) {
        const belldb::Field* data =
            belldb::FindField(record, belldb::kAlmData.id);
        if (record.number == 1 && data != nullptr) sound = data->data;
      });
  if (const auto* damage = std::get_if<belldb::Damage>(&read)) {
    Fail(cvd + ": byte " + std::to_string(damage->offset) + ": " +
         damage->problem + "\n");
  }
  const auto& database = std::get<belldb::Database>(read);
  if (arguments->extract_to) {
    Extract(database, sound, cvd, *arguments->extract_to);
  } else {
    List(database, file);
  }
  return Finish(0);
}

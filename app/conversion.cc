// The converter's run.
#include "app/conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "belldb/bell_db.h"
#include "belldb/console.h"
#include "belldb/cvd_name.h"
#include "belldb/file_io.h"
#include "belldb/format.h"

namespace tunepak {
namespace {

using belldb::Fail;

// Limits in bytes: of a file name as the program holds it, and of the
// bell's name as it is stored.
constexpr std::size_t kMaxFileNameLength = 256;
constexpr const char* kMemoFileName = "memo.txt";

// A refusal that states the limit, as "\nName too long! (at most 39 bytes)\n".
std::string LimitMessage(std::string_view refusal, std::uint64_t limit) {
  return "\n" + std::string(refusal) + " (at most " + std::to_string(limit) +
         " bytes)\n";
}

constexpr std::string_view kUsage =
    "\nTUNEPAK v0.1 September 26 2003\n"
    "MMF file to CVD file Converting Program\n"
    "\nSyntax : TUNEPAK < name > < MMF file name >\n";

// The usage text and `message` go out as one failure, which standard error
// gets whole when standard output does not take it; the usage text is never
// printed on its own.
[[noreturn]] void FailWithUsage(std::string_view message) {
  Fail(std::string(kUsage) + std::string(message));
}

}  // namespace

int RunConversion(std::span<const std::string> args) {
  if (args.size() < 2) FailWithUsage("");
  const std::string& mmf_name = args[1];
  const std::optional<std::string> destination_name =
      belldb::FormCvdName(args.size() > 2 ? args[2] : mmf_name);

  // No message may go into a file of the run, as after ">> song.mmf": a
  // standard stream that goes to one is never written to. Each file is
  // asked by name now, for the refusals below, and once open again.
  belldb::KeepMessagesOutOf(mmf_name.c_str());
  belldb::KeepMessagesOutOf(kMemoFileName);
  if (destination_name) belldb::KeepMessagesOutOf(destination_name->c_str());

  // Every argument is checked before any file is opened.
  const std::optional<std::string> name = belldb::StoredName(args[0]);
  if (!name) {
    FailWithUsage(
        "\nName cannot be stored! (a character is not in the system's code "
        "page)\n");
  }
  if (name->size() > belldb::kMaxAlmNameLength) {
    FailWithUsage(LimitMessage("Name too long!", belldb::kMaxAlmNameLength));
  }
  if (mmf_name.size() > kMaxFileNameLength) {
    FailWithUsage(LimitMessage("File name too long!", kMaxFileNameLength));
  }
  if (!destination_name) {
    FailWithUsage("\nCannot form a destination file name!\n");
  }
  if (destination_name->size() > kMaxFileNameLength) {
    FailWithUsage(LimitMessage("File name too long!", kMaxFileNameLength));
  }

  belldb::BellRecord record;
  std::copy(name->begin(), name->end(), record.AlmName);

  const std::optional<belldb::InputFile> mmf =
      belldb::OpenInputFile(mmf_name.c_str());
  if (!mmf) FailWithUsage("\nFile open error!\n");
  belldb::KeepMessagesOutOf(mmf->handle);
  if (mmf->length > belldb::kMaxDataLength) {
    Fail(LimitMessage("File too large!", belldb::kMaxDataLength));
  }
  record.AlmDataLen = static_cast<std::uint32_t>(mmf->length);

  // The memo is optional: a memo.txt that does not open, or is no regular
  // file, means a record without one. It is measured before the destination
  // is cut, so that a memo too long for the format destroys nothing.
  const std::optional<belldb::InputFile> memo =
      belldb::OpenInputFile(kMemoFileName);
  if (memo) belldb::KeepMessagesOutOf(memo->handle);
  if (memo && memo->length > belldb::kMaxMemoLength) {
    Fail(LimitMessage("Memo file too large!", belldb::kMaxMemoLength));
  }

  // The destination is cut, so it must not be one of the inputs: asked by
  // name first, for a file that cannot even be opened for writing, then of
  // the file opened, since its name may lead elsewhere by then. Nor may it
  // be where a standard stream goes, as after "> song.cvd": the shell may
  // have cut it already, and messages would mix with its bytes.
  const char* const destination_path = destination_name->c_str();
  constexpr std::string_view kIsInput =
      "\nDestination file is an input file!\n";
  if (belldb::NamesOpenFile(destination_path, mmf->handle) ||
      (memo && belldb::NamesOpenFile(destination_path, memo->handle))) {
    FailWithUsage(kIsInput);
  }
  const std::optional<belldb::FileHandle> destination =
      belldb::OpenDestination(destination_path);
  if (!destination) FailWithUsage("\nDestination file open error!\n");
  if (belldb::SameFile(*destination, mmf->handle) ||
      (memo && belldb::SameFile(*destination, memo->handle))) {
    FailWithUsage(kIsInput);
  }
  if (belldb::KeepMessagesOutOf(*destination)) {
    FailWithUsage("\nDestination file is standard output or standard error!\n");
  }
  if (!belldb::CutToEmpty(*destination)) {
    FailWithUsage("\nDestination file open error!\n");
  }

  belldb::WriteDatabase(record, *destination, mmf->handle, memo,
                        {kMemoFileName, *destination_name, mmf_name});

  // The memo file stays open until the process ends. Closing the
  // destination is its last write, and may fail like any other.
  belldb::CloseFile(mmf->handle);
  if (!belldb::CloseFile(*destination)) Fail(belldb::kWriteErrorMessage);
  belldb::Print("\nDone\n");

  // A standard output that took not all of the messages (a pipe closed
  // early, a full disk) costs the file nothing, but it is no clean run.
  if (!belldb::MessagesLost()) return 0;
  belldb::PrintError("tunepak: cannot write the messages to standard output; " +
                     *destination_name + " is complete\n");
  return 1;
}

}  // namespace tunepak

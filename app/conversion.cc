// The converter's run.
#include "app/conversion.h"

#include <algorithm>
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

constexpr std::size_t kMaxFileNameLength = 256;
constexpr const char* kMemoFileName = "memo.txt";
constexpr std::string_view kFileNameTooLongMessage =
    "\nFile name too long! (at most 256 characters)\n";

[[noreturn]] void FailWithUsage(std::string_view message) {
  PrintUsage();
  Fail(message);
}

}  // namespace

void PrintUsage() {
  belldb::Print(
      "\nTUNEPAK v0.1 September 26 2003\n"
      "MMF file to CVD file Converting Program\n"
      "\nSyntax : TUNEPAK < name > < MMF file name >\n");
}

void RunConversion(std::span<char* const> args) {
  if (args.size() < 2) FailWithUsage("");
  const std::string_view name = args[0];
  const char* const mmf_name = args[1];

  // Every argument is checked before any file is opened.
  if (name.size() > belldb::kMaxAlmNameLength) {
    FailWithUsage("\nName too long! (at most 39 characters)\n");
  }
  if (std::string_view(mmf_name).size() > kMaxFileNameLength) {
    FailWithUsage(kFileNameTooLongMessage);
  }
  const std::optional<std::string> destination_name =
      belldb::FormCvdName(args.size() > 2 ? args[2] : mmf_name);
  if (!destination_name) {
    FailWithUsage("\nCannot form a destination file name!\n");
  }
  if (destination_name->size() > kMaxFileNameLength) {
    FailWithUsage(kFileNameTooLongMessage);
  }

  belldb::BellRecord record;
  std::copy(name.begin(), name.end(), record.AlmName);

  const std::optional<belldb::InputFile> mmf = belldb::OpenInputFile(mmf_name);
  if (!mmf) FailWithUsage("\nFile open error!\n");
  if (mmf->length > belldb::kMaxDataLength) {
    Fail("\nFile too large! (at most 4294967295 bytes)\n");
  }
  record.AlmDataLen = static_cast<std::uint32_t>(mmf->length);

  // The memo is optional: a memo.txt that does not open, or is no regular
  // file, means a record without one. It is measured before the destination
  // is cut, so that a memo too long for the format destroys nothing.
  const std::optional<belldb::InputFile> memo =
      belldb::OpenInputFile(kMemoFileName);
  if (memo && memo->length > belldb::kMaxMemoLength) {
    Fail("\nMemo file too large! (at most 4294967294 bytes)\n");
  }

  // Opening the destination cuts it, so it must not be one of the inputs.
  const char* const destination_path = destination_name->c_str();
  if (belldb::NamesOpenFile(destination_path, mmf->handle) ||
      (memo && belldb::NamesOpenFile(destination_path, memo->handle))) {
    FailWithUsage("\nDestination file is an input file!\n");
  }
  const std::optional<belldb::FileHandle> destination =
      belldb::OpenDestination(destination_path);
  if (!destination) FailWithUsage("\nDestination file open error!\n");

  belldb::WriteDatabase(record, *destination, mmf->handle, memo,
                        {kMemoFileName, *destination_name, mmf_name});

  // The memo file stays open until the process ends. Closing the
  // destination is its last write, and may fail like any other.
  belldb::CloseFile(mmf->handle);
  if (!belldb::CloseFile(*destination)) Fail(belldb::kWriteErrorMessage);
  belldb::Print("\nDone\n");
}

}  // namespace tunepak

// tunepak's words: the usage text, the refusals of a command line, the
// progress lines and the failures of a write. The program prints them, and
// the browser page shows the same words for the same run.
#ifndef TUNEPAK_APP_MESSAGES_H_
#define TUNEPAK_APP_MESSAGES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "belldb/belldb.h"

namespace tunepak {

inline constexpr std::string_view kUsage =
    "\nTUNEPAK v0.1 September 26 2003\n"
    "MMF file to CVD file Converting Program\n"
    "\nSyntax : TUNEPAK < name > < MMF file name >\n";

// What --help prints: the usage with the options, the memo's rule, the exit
// statuses and where the rest is told.
std::string HelpText();

inline constexpr char kMemoFileName[] = "memo.txt";
// The longest file name that the program takes, in bytes.
inline constexpr std::size_t kMaxFileNameLength = 256;

inline constexpr std::string_view kFileOpenError = "\nFile open error!\n";
inline constexpr std::string_view kIsInput =
    "\nDestination file is an input file!\n";
inline constexpr std::string_view kIsStream =
    "\nDestination file is standard output or standard error!\n";
inline constexpr std::string_view kOpenError =
    "\nDestination file open error!\n";
inline constexpr std::string_view kReadError = "\nFile read error!.";
inline constexpr std::string_view kWriteError = "\nFile write error!";
inline constexpr std::string_view kExists =
    "\nDestination file already exists!\n";
inline constexpr std::string_view kMemoryError =
    "\nNot enough memory to allocate buffer\n";
inline constexpr std::string_view kDone = "\nDone\n";

// A refusal that states the limit, as "\nName too long! (at most 39 bytes)\n".
std::string LimitMessage(std::string_view refusal, std::uint64_t limit);
std::string FileTooLarge();
std::string MemoTooLarge();

// Why the destination is refused as an input, after its name.
std::string IsTheMmfFile(std::string_view mmf_name);
std::string IsTheMemo(std::string_view memo_name);

// What the command line is refused for before any file is opened: the bell's
// name as stored (none when it cannot be), the MMF file's name and the
// destination's name formed (none when none could be). The message follows
// the usage text.
enum class Refusal {
  kNameNotStored,
  kNameTooLong,
  kFileNameTooLong,
  kNoDestinationName
};
struct Refused {
  Refusal refusal;
  std::string message;
};
std::optional<Refused> RefuseArguments(
    const std::optional<std::string>& name, std::string_view mmf_name,
    const std::optional<std::string>& destination_name);

// The names of the three files, as the user gave them; used in messages.
struct FileNames {
  std::string_view memo;
  std::string_view destination;
  std::string_view mmf;
};

// The progress line of a step of the write, its file's name shown safely.
std::string ProgressLine(belldb::WriteStep step, const FileNames& names);

// The message of what stopped a write, and the file it names (none for
// memory).
struct FailureMessage {
  std::string_view message;
  std::string_view file_name;
};
FailureMessage MessageOf(const belldb::WriteFailure& failure,
                         const FileNames& names);

}  // namespace tunepak

#endif  // TUNEPAK_APP_MESSAGES_H_

// tunepak's words, for the program and the page.
#include "app/messages.h"

#include "belldb/belldb.h"

namespace tunepak {

// Builds the words that a run shows and returns them; nothing is printed here and no state is kept
// between calls. RefuseArguments takes the checks in a fixed order and gives the first refusal,
// while LimitMessage words the limits for it, FileTooLarge and MemoTooLarge alike. ProgressLine
// and MessageOf turn belldb's steps and failure kinds into text, each picking the file it concerns
// out of the caller's FileNames.
std::string HelpText() {
#ifdef _WIN32
  // Padded to 21 characters, as in the other branch, so that "print this help" starts in the
  // column of the other descriptions.
  constexpr std::string_view kHelpOptions = "  -h, --help, /?     ";
  constexpr std::string_view kMore =
      "The full documentation: README.txt and guide.md beside tunepak.exe.\n";
#else
  constexpr std::string_view kHelpOptions = "  -h, --help         ";
  constexpr std::string_view kMore = "The full documentation: man tunepak\n";
#endif
  // The literals are joined by the compiler, but a string_view cannot be added to them with +,
  // hence the std::string around each varying part.
  return std::string(
             "Usage: tunepak [OPTION]... NAME MMF-FILE [OUTPUT-NAME]\n"
             "Packs MMF-FILE, a sound, into a CVD file: the bell NAME, with "
             "a memo.\n"
             "The output is named after OUTPUT-NAME, else after MMF-FILE: the "
             "file name\n"
             "with its leading dots skipped, cut at the next dot, then "
             "\".cvd\" (song.mmf\n"
             "gives song.cvd).\n"
             "The memo is memo.txt of the working folder, where that is a "
             "readable file.\n"
             "\n"
             "  -o, --output FILE  write the output to FILE, named exactly so\n"
             "      --memo FILE    take the memo from FILE\n"
             "      --no-memo      write no memo, whatever memo.txt holds\n"
             "  -n, --no-clobber   never replace an existing output\n") +
         std::string(kHelpOptions) +
         "print this help\n"
         "      --version      print the version\n"
         "  --                 end the options: a NAME or file after it may "
         "begin with -\n"
         "\n"
         "Exit status: 0 when the output is written whole; 1 when the run "
         "failed, which\n"
         "leaves the output as it was; 2 for an option given wrong.\n" +
         std::string(kMore);
}

// Both newlines are added here, so `refusal` comes bare: "File name too long!" with 256 gives
// "\nFile name too long! (at most 256 bytes)\n".
std::string LimitMessage(std::string_view refusal, std::uint64_t limit) {
  return "\n" + std::string(refusal) + " (at most " + std::to_string(limit) +
         " bytes)\n";
}

std::string FileTooLarge() {
  return LimitMessage("File too large!", belldb::kMaxDataLength);
}

std::string MemoTooLarge() {
  return LimitMessage("Memo file too large!", belldb::kMaxMemoLength);
}

std::string IsTheMmfFile(std::string_view mmf_name) {
  return "is the MMF file, " + std::string(mmf_name);
}

std::string IsTheMemo(std::string_view memo_name) {
  return "is the memo, " + std::string(memo_name);
}

std::optional<Refused> RefuseArguments(
    const std::optional<std::string>& name, std::string_view mmf_name,
    const std::optional<std::string>& destination_name) {
  // Comes first because the length check below dereferences `name`.
  if (!name) {
    return Refused{Refusal::kNameNotStored,
                   "\nName cannot be stored! (a character is not in the "
                   "system's code page)\n"};
  }
  if (name->size() > belldb::kMaxAlmNameLength) {
    return Refused{Refusal::kNameTooLong,
                   LimitMessage("Name too long!", belldb::kMaxAlmNameLength)};
  }
  const std::string file_name_too_long =
      LimitMessage("File name too long!", kMaxFileNameLength);
  // The limit itself is allowed: a name of 256 bytes passes and one of 257 is refused.
  if (mmf_name.size() > kMaxFileNameLength) {
    return Refused{Refusal::kFileNameTooLong, file_name_too_long};
  }
  // An MMF name that is too long has been refused by now, so that refusal wins when both apply.
  // The check also guards the dereference below.
  if (!destination_name) {
    return Refused{Refusal::kNoDestinationName,
                   "\nCannot form a destination file name!\n"};
  }
  if (destination_name->size() > kMaxFileNameLength) {
    return Refused{Refusal::kFileNameTooLong, file_name_too_long};
  }
  return std::nullopt;
}

std::string ProgressLine(belldb::WriteStep step, const FileNames& names) {
  const auto line = [](std::string_view label, std::string_view file_name) {
    return std::string(label) + belldb::ShownName(file_name);
  };
  // The first two steps concern no particular file, so their lines are fixed text.
  switch (step) {
    case belldb::WriteStep::kHeader:
      return "\nWrite Header...";
    case belldb::WriteStep::kFields:
      return "\nWrite Data...";
    case belldb::WriteStep::kReadMemo:
      return line("\nRead Memo...", names.memo);
    case belldb::WriteStep::kReadData:
      return line("\nRead Data...", names.mmf);
    case belldb::WriteStep::kWriteMemo:
    case belldb::WriteStep::kWriteData:
      return line("\nWrite Data...", names.destination);
  }
  // Reached only by a value that is none of the enumerators, since each case above returns.
  return "";
}

// The result holds views, not copies: `file_name` points at the text behind `names`, which must
// outlive it.
FailureMessage MessageOf(const belldb::WriteFailure& failure,
                         const FileNames& names) {
  using Kind = belldb::WriteFailure::Kind;
  switch (failure.kind) {
    case Kind::kMemory:
      return {kMemoryError, ""};
    case Kind::kReadMemo:
      return {kReadError, names.memo};
    case Kind::kReadData:
      return {kReadError, names.mmf};
    // Leaves the switch for the return below, which thus also answers for a kind not listed.
    case Kind::kWrite:
      break;
  }
  return {kWriteError, names.destination};
}

}  // namespace tunepak

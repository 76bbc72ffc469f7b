// The converter's run.
#include "app/conversion.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/console.h"
#include "app/data_note.h"
#include "app/messages.h"
#include "app/tunepak_options.h"
#include "belldb/belldb.h"
#include "platform/destination.h"
#include "platform/file_input.h"
#include "platform/file_sink.h"
#include "platform/files.h"
#include "platform/lock.h"
#include "platform/names.h"
#include "platform/pending_file.h"
#include "platform/permissions.h"
#include "platform/reasons.h"

namespace tunepak {
namespace {

using app::Fail;
using app::FailBecause;
using platform::FailureReason;

// A new CVD file is readable and writable by its owner, under the umask.
constexpr unsigned kNewFileMode = 0600;

// An option given wrong; any other refusal is status 1.
constexpr int kBadUsageStatus = 2;

#ifdef _WIN32
constexpr bool kWindowsHelp = true;  // "/?", as Windows programs take it
#else
constexpr bool kWindowsHelp = false;
#endif

// The usage text and `message` go out as one failure, which standard error
// gets whole when standard output does not take it; the usage text is never
// printed on its own.
[[noreturn]] void FailWithUsage(std::string_view message) {
  Fail(std::string(kUsage) + std::string(message));
}

// The same, and why the file `file_name` failed, with a hint when there is
// one.
[[noreturn]] void FailWithUsage(std::string_view message,
                                std::string_view file_name,
                                std::string_view reason,
                                std::string_view hint = "") {
  FailBecause(std::string(kUsage) + std::string(message), file_name, reason,
              hint);
}

// True when `name` is a regular file that could be read.
bool IsReadableFile(const std::string& name) {
  return platform::OpenInputFile(name.c_str()).has_value();
}

// The shell that a suggested command is quoted for.
#ifdef _WIN32
constexpr belldb::Shell kShell = belldb::Shell::kWindows;
#else
constexpr belldb::Shell kShell = belldb::Shell::kPosix;
#endif

// "tunepak" and `words`, quoted so that the command, pasted into the shell,
// runs tunepak with exactly those arguments; or, when a word cannot be shown
// so, marked as not fit for pasting (it still runs nothing if pasted). On
// Windows a character that the code page lacks may be printed as "?" where
// standard error is no console, so such a word is not shown exactly either.
std::string SuggestedCommand(std::span<const std::string> words) {
  std::string command = "tunepak";
  bool exact = true;
  for (const std::string& word : words) {
    const belldb::ShellWord shown = belldb::ShownShellWord(word, kShell);
    command += " " + shown.text;
    exact = exact && shown.exact && platform::StoredName(word).has_value();
  }
  return exact ? command : command + "; not fit for pasting";
}

// A hint for an MMF file that is not there, when the command line looks
// like a likely slip: the arguments in the wrong order, or a name of words
// that were not quoted, which leaves the MMF file among the words after.
// Empty when there is none. A standard stream that goes to the file named
// takes no message, as if it were the MMF file.
std::string MixUpHint(std::span<const std::string> options,
                      std::span<const std::string> args) {
  // A missing second argument with a dot or a folder in it was meant as a
  // file: a typo, not a slip of the order or of quotes.
  const std::string& missing = args[1];
  if (platform::PathExists(missing.c_str()) ||
      missing.find('.') != std::string::npos ||
      platform::FolderPrefixLength(missing) > 0) {
    return "";
  }
  if (IsReadableFile(args[0])) {
    app::KeepMessagesOutOf(args[0].c_str());
    return "tunepak: hint: " + belldb::ShownName(args[0]) +
           " is a file; the bell's name comes first, then the MMF file "
           "(tunepak NAME MMF-FILE)\n";
  }
  for (std::size_t at = 2; at < args.size(); ++at) {
    if (!IsReadableFile(args[at])) continue;
    app::KeepMessagesOutOf(args[at].c_str());
    std::string name = args[0];
    for (std::size_t word = 1; word < at; ++word) name += " " + args[word];
    // The options go before as they were given, "--" too.
    std::vector<std::string> words(options.begin(), options.end());
    words.push_back(name);
    words.insert(words.end(), args.begin() + at, args.end());
    return "tunepak: hint: " + belldb::ShownName(args[at]) +
           " is a file; a name of several words must be quoted (" +
           SuggestedCommand(words) + ")\n";
  }
  return "";
}

// Says once, on standard error, that the run waits for the lock of
// another program on the destination `name`.
std::function<void(platform::LockHolder)> WaitNotice(const std::string& name) {
  return [name](platform::LockHolder holder) {
    app::PrintError(
        "tunepak: waiting for " + belldb::ShownName(name) +
        ", which another program is " +
        (holder == platform::LockHolder::kWriter ? "writing" : "reading") +
        "\n");
  };
}

// Prints the progress line of each step of the write.
belldb::Progress ProgressLines(const FileNames& names) {
  return [names](belldb::WriteStep step) {
    app::Print(ProgressLine(step, names));
  };
}

// Ends the run with the message of what stopped the write, naming the file
// that failed and why.
[[noreturn]] void FailWith(const belldb::WriteFailure& failure,
                           const FileNames& names) {
  const FailureMessage said = MessageOf(failure, names);
  if (failure.kind == belldb::WriteFailure::Kind::kMemory) Fail(said.message);
  FailBecause(said.message, said.file_name, failure.reason);
}

// The file that the run writes: a pending file, which takes the place of
// the destination's file once whole, or the destination's file itself,
// written in place. The destination's folder is held meanwhile, and the
// file there that is to be replaced is kept open.
struct Output {
  platform::File file;
  bool replaces;
  platform::Destination destination;  // its path at the end of any links
};

// Opens the file that the destination `name` is written through, once it
// is known not to be an input, `mmf` or `memo`, nor where a standard stream
// goes (as `is_stream`, asked by name before, says). Any refusal ends the
// run; a file written in place has its `inputs` read ahead.
Output OpenOutput(const std::string& name, bool is_stream, bool no_clobber,
                  const platform::FileInput& mmf,
                  const std::optional<platform::FileInput>& memo,
                  belldb::RecordInputs& inputs, const FileNames& names) {
  // The destination must not be one of the inputs: asked by name first,
  // for a file that cannot even be opened for writing, then of the file
  // opened, since its name may lead elsewhere by then. Nor may it be where
  // a standard stream goes, as after "> song.cvd": the shell may have cut
  // it already, and messages would mix with its bytes. A shell may also
  // hold it so that it cannot be opened for writing (cmd's ">>" does), so
  // that is asked by name too.
  const std::string is_mmf = IsTheMmfFile(names.mmf);
  const std::string is_memo = IsTheMemo(names.memo);
  if (platform::NamesOpenFile(name.c_str(), mmf.file())) {
    FailWithUsage(kIsInput, name, is_mmf);
  }
  if (memo && platform::NamesOpenFile(name.c_str(), memo->file())) {
    FailWithUsage(kIsInput, name, is_memo);
  }
  if (is_stream) FailWithUsage(kIsStream);
  // With --no-clobber anything there, a link that leads nowhere too, stays;
  // what comes meanwhile is found when the new file takes the name.
  if (no_clobber && platform::PathExists(name.c_str())) FailWithUsage(kExists);
  std::optional<platform::Destination> destination =
      platform::OpenDestination(name.c_str());
  if (!destination) FailWithUsage(kOpenError, name, FailureReason());
  std::optional<platform::File>& existing = destination->existing;
  if (no_clobber && existing) FailWithUsage(kExists);
  if (existing && platform::SameFile(*existing, mmf.file())) {
    FailWithUsage(kIsInput, name, is_mmf);
  }
  if (existing && memo && platform::SameFile(*existing, memo->file())) {
    FailWithUsage(kIsInput, name, is_memo);
  }
  if (existing && app::KeepMessagesOutOf(*existing)) {
    FailWithUsage(kIsStream);
  }

  // The new file is written aside and takes the destination's name only
  // once whole, so that until then the destination is as it was. A file
  // with other hard links, or in a folder where we may not make a file,
  // cannot be replaced so: it is written in place, once both inputs have
  // been read whole.
  const bool replaceable =
      !existing || platform::MayReplace(*destination, *existing);
  bool folder_refuses = false;
  std::optional<platform::File> pending;
  if (replaceable) {
    pending = platform::CreatePendingFile(
        destination->folder, destination->path, kNewFileMode, &folder_refuses);
  }
  if (pending) {
    if (existing && !platform::CopyPermissions(*existing, *pending)) {
      FailWithUsage(kOpenError, name, FailureReason());
    }
    return {std::move(*pending), true, std::move(*destination)};
  }
  if (!existing || (replaceable && !folder_refuses)) {
    FailWithUsage(kOpenError, name, FailureReason());
  }
  if (const auto failure = belldb::ReadAhead(inputs)) FailWith(*failure, names);
  // Runs into the same file wait for each other here, so that each writes
  // a whole file, and for a reader that has locked it, which expects it to
  // stay as it is; one that another run has replaced meanwhile is no
  // longer the destination.
  if (!platform::LockForWriting(*existing, true, WaitNotice(name))) {
    FailWithUsage(kOpenError, name, FailureReason());
  }
  if (!platform::DestinationNames(*destination, *existing)) {
    FailWithUsage(kOpenError, name,
                  "another run put a file in its place meanwhile");
  }
  if (!platform::CutToEmpty(*existing)) {
    FailWithUsage(kOpenError, name, FailureReason());
  }
  platform::File file = std::move(*existing);
  existing.reset();
  return {std::move(file), false, std::move(*destination)};
}

// Prints `text`, as --version and --help ask: status 0, or 1 when standard
// output did not take it.
int PrintAlone(std::string_view text) {
  app::Print(text);
  if (!app::MessagesLost()) return 0;
  app::PrintError("tunepak: cannot write to standard output\n");
  return 1;
}

// Ends a command line whose options are given wrong, as cvdinfo does: why,
// on standard error, then the usage text, with status 2.
[[noreturn]] void FailWithBadOption(const std::string& problem) {
  app::PrintError("tunepak: " + problem + "\n");
  if (problem.starts_with("unknown option")) {
    app::PrintError(
        "tunepak: hint: a NAME or MMF-FILE that begins with - goes after -- "
        "(tunepak -- NAME MMF-FILE)\n");
  }
  Fail(kUsage, kBadUsageStatus);
}

}  // namespace

int RunConversion(std::span<const std::string> command_line) {
  std::string problem;
  const std::optional<Options> options =
      ReadOptions(command_line, kWindowsHelp, &problem);
  if (!options) FailWithBadOption(problem);
  if (options->help) return PrintAlone(HelpText());
  if (options->version) return PrintAlone("tunepak " TUNEPAK_VERSION "\n");
  const std::span<const std::string> args =
      command_line.subspan(options->first_positional);
  if (args.size() < 2) FailWithUsage("");
  if (options->output && args.size() > 2) {
    FailWithBadOption("OUTPUT-NAME does not go with --output");
  }
  const std::string& mmf_name = args[1];
  const std::optional<std::string> destination_name =
      options->output
          ? belldb::TypedFileName(*options->output, platform::kPathStyle)
          : belldb::FormCvdName(args.size() > 2 ? args[2] : mmf_name,
                                platform::kPathStyle);
  // The memo: memo.txt of the working folder unless an option says
  // otherwise.
  const std::string_view memo_name =
      options->memo ? std::string_view(*options->memo) : kMemoFileName;
  const bool memo_given = options->memo.has_value();
  const bool memo_taken = !options->no_memo;

  // No message may go into a file of the run, as after ">> song.mmf": a
  // standard stream that goes to one is never written to. Each file is
  // asked by name now, for the refusals below, and once open again.
  app::KeepMessagesOutOf(mmf_name.c_str());
  if (memo_taken) app::KeepMessagesOutOf(std::string(memo_name).c_str());
  const bool destination_is_stream =
      destination_name && app::KeepMessagesOutOf(destination_name->c_str());

  // Every argument is checked before any file is opened.
  const std::optional<std::string> name = platform::StoredName(args[0]);
  if (const auto refused = RefuseArguments(name, mmf_name, destination_name)) {
    FailWithUsage(refused->message);
  }

  belldb::BellRecord record;
  std::copy(name->begin(), name->end(), record.AlmName);

  std::optional<platform::InputFile> mmf_file =
      platform::OpenInputFile(mmf_name.c_str());
  if (!mmf_file) {
    const std::string reason = FailureReason();
    FailWithUsage(
        kFileOpenError, mmf_name, reason,
        MixUpHint(command_line.first(options->first_positional), args));
  }
  app::KeepMessagesOutOf(mmf_file->file);
  if (mmf_file->length > belldb::kMaxDataLength) {
    Fail(FileTooLarge());
  }
  record.AlmDataLen = static_cast<std::uint32_t>(mmf_file->length);

  // The memo is optional: a memo.txt that does not open, or is no regular
  // file, means a record without one; a memo named by --memo must be there.
  // It is measured before the destination is touched, so that a memo too
  // long for the format costs nothing.
  std::optional<platform::InputFile> memo_file;
  if (memo_taken) {
    memo_file = platform::OpenInputFile(std::string(memo_name).c_str());
  }
  if (!memo_file && memo_given) {
    FailWithUsage(kFileOpenError, memo_name, FailureReason());
  }
  if (memo_file) app::KeepMessagesOutOf(memo_file->file);
  if (memo_file && memo_file->length > belldb::kMaxMemoLength) {
    Fail(MemoTooLarge());
  }
  platform::FileInput mmf(std::move(*mmf_file));
  std::optional<platform::FileInput> memo;
  if (memo_file) memo.emplace(std::move(*memo_file));
  belldb::RecordInputs inputs{&mmf, memo ? &*memo : nullptr};

  const FileNames names{memo_name, *destination_name, mmf_name};
  Output out = OpenOutput(*destination_name, destination_is_stream,
                          options->no_clobber, mmf, memo, inputs, names);
  if (const auto failure = belldb::WriteDatabase(
          record, platform::FileSink(out.file), inputs, ProgressLines(names))) {
    FailWith(*failure, names);
  }
  // Every write went whole, yet a file that does not measure what was
  // written to it has not kept it, as a file in /proc behind a link does
  // not.
  const std::optional<std::uint64_t> length = platform::MeasureFile(out.file);
  if (length != belldb::DatabaseLength(record, inputs)) {
    FailBecause(kWriteError, *destination_name,
                length ? "the file does not measure what was written to it"
                       : FailureReason());
  }

  // Data that are no sound are packed all the same, and noted once the run
  // has packed them. Their first bytes are read again where they are: a
  // few bytes, whatever the file's length.
  std::array<std::uint8_t, tunepak::kNoteHeadSize> head;
  const std::size_t head_size = static_cast<std::size_t>(
      std::min<std::uint64_t>(head.size(), mmf.length()));
  const std::optional<std::size_t> peeked =
      platform::ReadAt(mmf.file(), 0, head.data(), head_size);
  const std::string note =
      peeked == head_size ? tunepak::DataNote(mmf_name, mmf.length(),
                                              std::span(head).first(head_size))
                          : "";

  // The memo file stays open until the run ends. Closing the file is its
  // last write, and may fail like any other; so may bringing it in.
  mmf.file().Close();
  if (!out.file.Close()) {
    FailBecause(kWriteError, *destination_name, FailureReason());
  }
  // A run that writes the old file in place has its whole file under the
  // name before this one replaces it; a reader's lock does not hold the
  // replacing up, as what the reader sees stays as it is. A lock refused
  // costs the wait only.
  std::optional<platform::File>& replaced = out.destination.existing;
  if (replaced) {
    platform::LockForWriting(*replaced, false, WaitNotice(*destination_name));
  }
  if (options->no_clobber) {
    // Only where nothing is: of runs into one name, one takes it, and the
    // others are refused as they would have been had they come later.
    bool exists = false;
    if (!platform::MovePendingFileToNew(out.destination.path, &exists)) {
      if (exists) Fail(kExists);
      FailBecause(kWriteError, *destination_name, FailureReason());
    }
  } else if (out.replaces && !platform::ReplaceWithPendingFile(
                                 out.destination.path, std::move(replaced))) {
    FailBecause(kWriteError, *destination_name, FailureReason());
  }
  app::Print(kDone);
  if (!note.empty()) app::PrintError(note);

  // A standard output that took not all of the messages (a pipe closed
  // early, a full disk) costs the file nothing, but it is no clean run.
  if (!app::MessagesLost()) return 0;
  app::PrintError("tunepak: cannot write the messages to standard output; " +
                  belldb::ShownName(*destination_name) + " is complete\n");
  return 1;
}

}  // namespace tunepak

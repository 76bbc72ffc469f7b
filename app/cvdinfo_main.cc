// cvdinfo: shows what CVD bell database files hold, for people or as JSON,
// tells whether they are damaged, and takes the sound data or the memo back
// out of one. This file holds the command line and the run over the files.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/console.h"
#include "app/cvd_file.h"
#include "app/examination.h"
#include "app/extraction.h"
#include "app/listing_form.h"
#include "app/program.h"
#include "belldb/belldb.h"
#include "platform/names.h"
#include "platform/streams.h"
#include "platform/text_conversion.h"

namespace {

using app::Fail;
using cvdinfo::FileName;

constexpr std::string_view kUsage =
    "Usage: cvdinfo [--check] [--json] [--encoding NAME] FILE...\n"
    "       cvdinfo --extract OUT FILE\n"
    "       cvdinfo --extract-memo OUT FILE\n";
constexpr int kBadUsageStatus = 2;

struct Arguments {
  std::vector<FileName> files;
  bool check_only = false;
  bool json = false;
  std::optional<std::string> encoding;
  const cvdinfo::Extraction* extraction = nullptr;  // --extract, -memo
  std::optional<FileName> out;
};

// A name that starts with "-" is taken for an option, unless it comes
// after "--", which ends the options; "./-x" is a file too.
bool IsName(std::string_view arg) {
  return !arg.empty() && !arg.starts_with('-');
}

constexpr std::string_view kEndOfOptions = "--";

// The ways to ask for the usage, as POSIX programs and, on Windows, as the
// system's own take them.
bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h" || arg == "-?" ||
         (platform::kPathStyle == belldb::PathStyle::kWindows && arg == "/?");
}

bool IsListingOption(std::string_view arg) {
  return arg == "--check" || arg == "--json" || arg == "--encoding";
}

// Why `arg`, where an option of a listing or a FILE may stand, is neither.
std::string NeitherOptionNorFile(std::string_view arg) {
  const std::string shown = belldb::ShownName(arg);
  if (arg.empty()) return "an empty name is no FILE";
  if (arg == "-") return "- is no FILE: standard input is not read";
  if (arg == "--extract" || arg == "--extract-memo") {
    return shown + " comes first, before OUT and FILE";
  }
  if (IsHelp(arg) || arg == "--version") return shown + " goes alone";
  return "unknown option " + shown;
}

// Reads the command line; nothing when it is bad usage, and then
// `*problem` says what is wrong, as a line for standard error.
std::optional<Arguments> ParseArguments(std::span<const std::string> args,
                                        std::string* problem) {
  const auto refuse = [problem](const std::string& why) {
    *problem = "cvdinfo: " + why + "\n";
    return std::optional<Arguments>();
  };
  Arguments arguments;
  std::span<const std::string> files = args;
  bool ended = false;  // by "--"
  if (!args.empty() &&
      (args[0] == "--extract" || args[0] == "--extract-memo")) {
    if (args.size() < 3) return refuse(args[0] + " needs OUT and FILE");
    if (!(IsName(args[1]) || args[1] == cvdinfo::kStandardOutput)) {
      return refuse(args[1].empty()
                        ? "an empty name is no OUT"
                        : "OUT " + belldb::ShownName(args[1]) +
                              " is taken for an option; a file of that "
                              "name is ./" +
                              belldb::ShownName(args[1]));
    }
    arguments.extraction =
        args[0] == "--extract" ? &cvdinfo::kSound : &cvdinfo::kMemo;
    arguments.out.emplace(args[1]);
    files = args.subspan(2);
    ended = !files.empty() && files[0] == kEndOfOptions;
    if (ended) files = files.subspan(1);
  }
  // The options of a listing, each once, in any order, up to "--".
  while (!arguments.extraction && !ended && !files.empty() &&
         !IsName(files[0])) {
    const std::string& option = files[0];
    if (option == kEndOfOptions) {
      ended = true;
      files = files.subspan(1);
      continue;
    }
    const bool given = (option == "--check" && arguments.check_only) ||
                       (option == "--json" && arguments.json) ||
                       (option == "--encoding" && arguments.encoding);
    if (given) return refuse(option + " given twice");
    if (option == "--check") {
      arguments.check_only = true;
    } else if (option == "--json") {
      arguments.json = true;
    } else if (option == "--encoding" && files.size() > 1) {
      arguments.encoding = files[1];
      files = files.subspan(1);
    } else if (option == "--encoding") {
      return refuse("--encoding needs NAME");
    } else {
      return refuse(NeitherOptionNorFile(option));
    }
    files = files.subspan(1);
  }
  if (files.empty()) return refuse("no FILE given");
  // After "--", every name is a file's, whatever it begins with.
  for (const std::string& file : files) {
    // Windows' "/?" is a name, but no FILE unless it comes after "--".
    if (IsHelp(file) && !ended) return refuse(NeitherOptionNorFile(file));
    if (IsName(file) || (ended && !file.empty())) continue;
    if (arguments.extraction && IsListingOption(file)) {
      return refuse(file + " does not go with " + args[0]);
    }
    if (IsListingOption(file) || file == kEndOfOptions) {
      return refuse(file + " comes after a FILE; the options come first");
    }
    return refuse(NeitherOptionNorFile(file));
  }
  for (const std::string& file : files) {
    for (platform::FoundFile& found : platform::ExpandWildcards(file)) {
      FileName& name = arguments.files.emplace_back(std::move(found.name));
      name.path = std::move(found.path);
    }
  }
  if (arguments.extraction && arguments.files.size() != 1) {
    return refuse(args[0] + " takes one FILE");
  }
  return arguments;
}

// A listing or message that standard output did not take whole fails the
// run, and standard error says so.
int Finish(int status) {
  if (!app::MessagesLost()) return status;
  app::PrintError("cvdinfo: cannot write to standard output\n");
  return status == 0 ? 1 : status;
}

// The form that the options of a listing ask for.
cvdinfo::ListingForm ChosenForm(const Arguments& arguments) {
  const cvdinfo::ListingForm& form =
      arguments.json ? cvdinfo::kJsonForm : cvdinfo::kTextForm;
  return arguments.check_only ? cvdinfo::CheckOnly(form) : form;
}

// Checks each file and tells of it in `form`. Returns the run's status: 1
// when any file is damaged or could not be read.
int Examine(const Arguments& arguments, const cvdinfo::ListingForm& form,
            const belldb::TextEncoding& encoding) {
  // The text goes out in pieces of about 64 KiB: a write for each line
  // would be slow for a file of many records, or a run of many files, and
  // a whole listing may be many times its file's size.
  constexpr std::size_t kPieceSize = 64 << 10;
  std::string pending;
  bool listed = false;
  const auto flush = [&pending] {
    if (pending.empty()) return;  // a quiet check may print nothing at all
    app::Print(pending);
    pending.clear();
  };
  const auto out = [&](std::string_view text) {
    if (app::MessagesLost()) return;  // the rest would be lost too
    listed = true;
    pending += text;
    if (pending.size() >= kPieceSize) flush();
  };
  // A failure's line goes out at once, so that it can go to standard error
  // in its place when standard output has not taken everything.
  bool failure_said_elsewhere = false;
  const auto fail = [&](const std::string& line) {
    flush();
    failure_said_elsewhere |= app::PrintFailure(line);
  };
  const cvdinfo::FormOutput output{
      .encoding = &encoding,
      .out = out,
      .fail = fail,
      .headed = form.heads_several_files && arguments.files.size() > 1,
  };
  int status = 0;
  for (const FileName& name : arguments.files) {
    if (output.headed && &name != &arguments.files.front()) {
      pending += "\n";
    }
    if (!cvdinfo::ExamineFile(form, output, name)) status = 1;
  }
  flush();
  // Lost failure lines have been told in their place; a lost listing is
  // told too.
  return failure_said_elsewhere && !listed ? status : Finish(status);
}

}  // namespace

const std::string_view kOutOfMemoryMessage = "cvdinfo: not enough memory\n";

int ProgramMain(std::span<const std::string> args) {
  if (args.size() == 1 && IsHelp(args[0])) {
    app::Print(kUsage);
    return Finish(0);
  }
  if (args.size() == 1 && args[0] == "--version") {
    app::Print("cvdinfo " TUNEPAK_VERSION "\n");
    return Finish(0);
  }
  // For a script, the version as JSON, in either order.
  if (args.size() == 2 &&
      std::find(args.begin(), args.end(), "--json") != args.end() &&
      std::find(args.begin(), args.end(), "--version") != args.end()) {
    platform::SetRedirectedText(platform::RedirectedText::kUtf8AsItIs);
    app::Print(belldb::JsonVersion("cvdinfo", TUNEPAK_VERSION));
    return Finish(0);
  }
  // What is wrong goes before the usage, on standard error.
  std::string problem;
  std::optional<Arguments> arguments = ParseArguments(args, &problem);
  if (!arguments) {
    // Asked for JSON, a script reads standard output: the usage goes to
    // standard error too.
    const auto options_end = std::find(args.begin(), args.end(), kEndOfOptions);
    if (std::find(args.begin(), options_end, "--json") != options_end) {
      app::KeepFailuresOffStandardOutput();
    }
    app::PrintError(problem);
    Fail(kUsage, kBadUsageStatus);
  }
  const cvdinfo::ListingForm form = ChosenForm(*arguments);
  // Where standard output is for a script (JSON), a failure's line would
  // spoil it.
  if (form.failures_off_output) app::KeepFailuresOffStandardOutput();
  std::optional<belldb::TextEncoding> encoding = belldb::TextEncoding{};
  if (arguments->encoding) {
    bool unknown = false;
    encoding = belldb::FindEncoding(*arguments->encoding,
                                    platform::kTextConversion, &unknown);
    const std::string shown = belldb::ShownName(*arguments->encoding);
    if (!encoding && unknown) {
      // Bad usage, told on standard error as the rest is.
      app::KeepFailuresOffStandardOutput();
      Fail("cvdinfo: unknown encoding " + shown + "\n", kBadUsageStatus);
    }
    if (!encoding) {
      Fail("cvdinfo: cannot open the converter of " + shown + "\n");
    }
  }
  // JSON is UTF-8 wherever it goes; decoded text is shown in UTF-8 where
  // it is not shown on a console.
  if (form.utf8_as_it_is) {
    platform::SetRedirectedText(platform::RedirectedText::kUtf8AsItIs);
  } else if (arguments->encoding) {
    platform::SetRedirectedText(platform::RedirectedText::kUtf8);
  }
  // Nothing printed may go into a file of the run, as after ">> song.cvd":
  // a file that a standard stream goes to is not even read, and that
  // stream is written to by no file's line. OUT must not exist at all, so
  // its name is all there is to ask; standard output as OUT holds the data.
  if (arguments->out && arguments->out->path == cvdinfo::kStandardOutput) {
    app::KeepMessagesOffStandardOutput();
  } else if (arguments->out) {
    app::KeepMessagesOutOf(arguments->out->path.c_str());
  }
  for (FileName& name : arguments->files) {
    name.is_stream_target = app::KeepMessagesOutOf(name.path.c_str());
  }
  if (!arguments->extraction) return Examine(*arguments, form, *encoding);
  cvdinfo::Extract(*arguments->extraction, arguments->files.front(),
                   *arguments->out);
  return Finish(0);
}

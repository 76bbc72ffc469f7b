// tunepak's options, read in GNU style.
#include "app/tunepak_options.h"

#include <optional>
#include <string>
#include <string_view>

#include "belldb/belldb.h"

namespace tunepak {
namespace {

// What an option does with its value, or without one.
enum class Option { kOutput, kMemo, kNoMemo, kNoClobber, kHelp, kVersion };

struct OptionName {
  char short_name;  // '\0' for none
  std::string_view long_name;
  Option option;
  bool takes_file;
};

constexpr OptionName kOptionNames[] = {
    {'o', "output", Option::kOutput, true},
    {'\0', "memo", Option::kMemo, true},
    {'\0', "no-memo", Option::kNoMemo, false},
    {'n', "no-clobber", Option::kNoClobber, false},
    {'h', "help", Option::kHelp, false},
    {'\0', "version", Option::kVersion, false},
};

const OptionName* FindLong(std::string_view name) {
  for (const OptionName& option : kOptionNames) {
    if (option.long_name == name) return &option;
  }
  return nullptr;
}

const OptionName* FindShort(char name) {
  if (name == '\0') return nullptr;  // the long options' mark
  for (const OptionName& option : kOptionNames) {
    if (option.short_name == name) return &option;
  }
  return nullptr;
}

// Takes `option` with its `file`, when it takes one; what is wrong, if
// anything. A file is given once: a script that gives two has a fault that
// the last one's winning would hide.
std::optional<std::string> Take(const OptionName& option,
                                const std::string& file, Options& options) {
  const std::string shown = "--" + std::string(option.long_name);
  if (option.takes_file && file.empty()) {
    return "an empty name is no FILE of " + shown;
  }
  // Where other programs read "-" as a standard stream, a file so named
  // would be a surprise.
  if (option.takes_file && file == "-") {
    return "- is no FILE of " + shown +
           (option.option == Option::kOutput
                ? ": standard output is not written to"
                : ": standard input is not read") +
           " (a file of that name is ./-)";
  }
  const auto once =
      [&shown](std::optional<std::string>& value,
               const std::string& given) -> std::optional<std::string> {
    if (value) return shown + " given twice";
    value = given;
    return std::nullopt;
  };
  switch (option.option) {
    case Option::kOutput:
      return once(options.output, file);
    case Option::kMemo:
      return once(options.memo, file);
    case Option::kNoMemo:
      options.no_memo = true;
      break;
    case Option::kNoClobber:
      options.no_clobber = true;
      break;
    case Option::kHelp:
      options.help = true;
      break;
    case Option::kVersion:
      options.version = true;
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Options> ReadOptions(std::span<const std::string> args,
                                   bool windows_help, std::string* problem) {
  const auto refuse = [problem](const std::string& why) {
    *problem = why;
    return std::optional<Options>();
  };
  Options options;
  std::size_t at = 0;
  while (at < args.size()) {
    const std::string& arg = args[at];
    if (arg == "--") {
      ++at;
      break;
    }
    if (windows_help && arg == "/?") {
      options.help = true;
      ++at;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the first positional one
    ++at;
    std::optional<std::string> wrong;
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const std::string given = arg.substr(0, equals);
      const OptionName* option = FindLong(std::string_view(given).substr(2));
      const std::string shown = belldb::ShownName(given);
      if (!option) return refuse("unknown option " + shown);
      std::string file;
      if (equals != std::string::npos) {
        if (!option->takes_file) return refuse(shown + " takes no value");
        file = arg.substr(equals + 1);
      } else if (option->takes_file) {
        if (at == args.size()) return refuse(shown + " needs FILE");
        file = args[at++];
      }
      wrong = Take(*option, file, options);
    } else {
      // Short options, bundled or not; one that takes a file takes the
      // rest of the argument, or the next one.
      for (std::size_t letter = 1; letter < arg.size() && !wrong; ++letter) {
        const OptionName* option = FindShort(arg[letter]);
        if (!option) {
          // A letter beyond ASCII is shown whole, with what follows.
          const std::size_t length =
              static_cast<unsigned char>(arg[letter]) < 0x80
                  ? 1
                  : std::string::npos;
          return refuse("unknown option " +
                        belldb::ShownName("-" + arg.substr(letter, length)));
        }
        std::string file;
        if (option->takes_file) {
          if (letter + 1 < arg.size()) {
            file = arg.substr(letter + 1);
          } else if (at < args.size()) {
            file = args[at++];
          } else {
            return refuse(std::string("-") + arg[letter] + " needs FILE");
          }
          letter = arg.size();
        }
        wrong = Take(*option, file, options);
      }
    }
    if (wrong) return refuse(*wrong);
  }
  if (options.memo && options.no_memo) {
    return refuse("--no-memo does not go with --memo");
  }
  options.first_positional = at;
  return options;
}

}  // namespace tunepak

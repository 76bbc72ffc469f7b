// tunepak's options: what each command line gives, and what is refused.
#include "app/tunepak_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunepak {
namespace {

// An Options as text, for comparing in a table.
std::string Described(const Options& options) {
  // The parts follow this fixed order, not that of the command line: "-no x.cvd" reads as
  // "output=x.cvd no-clobber at 2". The index closes each text, so a wrong count of consumed
  // arguments fails the comparison too.
  std::string text;
  if (options.output) text += "output=" + *options.output + " ";
  if (options.memo) text += "memo=" + *options.memo + " ";
  if (options.no_memo) text += "no-memo ";
  if (options.no_clobber) text += "no-clobber ";
  if (options.help) text += "help ";
  if (options.version) text += "version ";
  return text + "at " + std::to_string(options.first_positional);
}

TEST(ReadOptionsTest, TakesEachFormOfEachOption) {
  // `read` is what Described must give. The index counts arguments, not options: "-o x.cvd" uses
  // two and "-ox.cvd" one. In "-n -- -- x" the first "--" is consumed and the second is already
  // positional, hence 2.
  const struct {
    std::vector<std::string> args;
    std::string read;
  } kCases[] = {
      {{"Bell", "song.mmf"}, "at 0"},
      {{"Bell", "-n", "song.mmf"}, "at 0"},  // options come first
      {{"-o", "x.cvd", "Bell"}, "output=x.cvd at 2"},
      {{"-ox.cvd", "Bell"}, "output=x.cvd at 1"},
      {{"--output", "x.cvd"}, "output=x.cvd at 2"},
      {{"--output=x.cvd"}, "output=x.cvd at 1"},
      {{"-o", "--", "Bell"}, "output=-- at 2"},  // a value is a value
      {{"--memo", "m.txt", "--no-clobber"}, "memo=m.txt no-clobber at 3"},
      {{"--memo=./-"}, "memo=./- at 1"},
      {{"--no-memo", "-n", "-h"}, "no-memo no-clobber help at 3"},
      {{"-nh"}, "no-clobber help at 1"},
      {{"-no", "x.cvd"}, "output=x.cvd no-clobber at 2"},
      {{"--help", "Bell", "song.mmf"}, "help at 1"},
      {{"--version"}, "version at 1"},
      {{"--", "-n", "song.mmf"}, "at 1"},
      {{"-n", "--", "--", "x"}, "no-clobber at 2"},
      {{"-", "song.mmf"}, "at 0"},
      {{"", "song.mmf"}, "at 0"},
      {{"/?"}, "at 0"},  // a name, but on Windows
  };
  for (const auto& c : kCases) {
    std::string problem;
    // With `windows_help` false, "/?" does not begin with "-" and so ends the options at 0.
    const std::optional<Options> options = ReadOptions(c.args, false, &problem);
    // An ASSERT, not an EXPECT, because the next line dereferences `options`.
    ASSERT_TRUE(options) << c.read << ": " << problem;
    EXPECT_EQ(Described(*options), c.read);
  }
  // The same argument with `windows_help` true is consumed as help, which leaves "x" at index 1.
  std::string problem;
  EXPECT_EQ(Described(*ReadOptions({{"/?", "x"}}, true, &problem)),
            "help at 1");
}

// Covers refusals made while an argument is read and the --memo with --no-memo conflict, which is
// checked after the loop and so reads the same in either order. An empty or "-" value is reported
// under the long name even when given to -o, since Take words it from the option table.
TEST(ReadOptionsTest, RefusesWithWhy) {
  const struct {
    std::vector<std::string> args;
    // The whole message, compared exactly. For "-no" it names -o alone: the n is taken first, then
    // the o finds neither a rest nor a next argument.
    std::string problem;
  } kCases[] = {
      {{"--frob", "Bell"}, "unknown option --frob"},
      {{"--frob=x"}, "unknown option --frob"},
      {{"-x"}, "unknown option -x"},
      {{"-nx"}, "unknown option -x"},
      {{"-Bell", "song.mmf"}, "unknown option -B"},
      {{"-\xc3\xa9t\xc3\xa9"}, "unknown option -\xc3\xa9t\xc3\xa9"},
      {{"-\n"}, "unknown option -\\n"},
      {{"--out", "x.cvd"}, "unknown option --out"},  // no abbreviations
      {{"-o"}, "-o needs FILE"},
      {{"-no"}, "-o needs FILE"},
      {{"--output"}, "--output needs FILE"},
      {{"--memo"}, "--memo needs FILE"},
      {{"--no-memo=yes"}, "--no-memo takes no value"},
      {{"--help=x"}, "--help takes no value"},
      {{"--output="}, "an empty name is no FILE of --output"},
      {{"-o", ""}, "an empty name is no FILE of --output"},
      {{"--memo", ""}, "an empty name is no FILE of --memo"},
      {{"-o-"},
       "- is no FILE of --output: standard output is not written to (a file "
       "of that name is ./-)"},
      {{"--memo", "-"},
       "- is no FILE of --memo: standard input is not read (a file of that "
       "name is ./-)"},
      {{"-o", "a", "--output=b"}, "--output given twice"},
      {{"--memo", "a", "--memo", "a"}, "--memo given twice"},
      {{"--memo", "m.txt", "--no-memo"}, "--no-memo does not go with --memo"},
      {{"--no-memo", "--memo=m.txt", "x"}, "--no-memo does not go with --memo"},
  };
  for (const auto& c : kCases) {
    // Declared inside the loop, so that a case which sets no message cannot pass on the one
    // before.
    std::string problem;
    // `windows_help` is true here, yet no case holds "/?", so the flag changes none of these
    // results.
    EXPECT_EQ(ReadOptions(c.args, true, &problem), std::nullopt) << c.problem;
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace tunepak

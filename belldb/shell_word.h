// A word of a command that a message suggests, quoted so that a shell takes
// it back as one word and acts on none of it: a POSIX shell, or cmd and
// PowerShell on Windows.
#ifndef TUNEPAK_BELLDB_SHELL_WORD_H_
#define TUNEPAK_BELLDB_SHELL_WORD_H_

#include <string>
#include <string_view>

namespace belldb {

enum class Shell { kPosix, kWindows };

struct ShellWord {
  std::string text;  // what the command shows
  bool exact;        // pasted into the shell, `text` gives the word itself
};

// `word` as ShownName shows it, quoted for `shell`. Pasted, the text runs
// nothing, whatever the word holds; it gives back the word itself only when
// `exact`: not when the word was shown with escapes, nor when it holds
// bytes that are no UTF-8, which a terminal shows as something else.
//
// For a POSIX shell, a word of ASCII letters, digits and "._-/+,:@%" alone
// stays bare; any other goes into single quotes, each quote within as '\''.
//
// For Windows, a word that starts with an ASCII letter and holds only those,
// digits and "._-/\:" stays bare (PowerShell reads "1e3" as a number); any
// other goes into double quotes, which cmd and PowerShell both take. Inside
// them cmd acts on '"', '%' and '!', PowerShell on '"', '$', '`' and its
// typographic double quotes: those are shown escaped, as \x22 or \u201c.
// Nor is such a word exact when it ends in a backslash, which the program
// would read as escaping the closing quote where PowerShell does not, or
// is empty, which older PowerShell drops.
ShellWord ShownShellWord(std::string_view word, Shell shell);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_SHELL_WORD_H_

// The code pages of Windows that encodings' names stand for: the names that
// iconv gives them, or their numbers, as --encoding takes them.
#ifndef TUNEPAK_PLATFORM_CODE_PAGE_NAMES_H_
#define TUNEPAK_PLATFORM_CODE_PAGE_NAMES_H_

#include <optional>
#include <string_view>

namespace platform {

// CP_UTF8.
inline constexpr unsigned kUtf8CodePage = 65001;

// A code page, one that reads the same bytes alike where a system lacks it
// (0 for none), and whether iconv, by the name given, reads the code page's
// extensions of its standard as Windows does: CP932's user-defined area and
// the NEC and IBM rows, which glibc's SHIFT_JIS lacks, and Big5's
// user-defined area.
struct NamedCodePage {
  unsigned number;
  unsigned instead = 0;
  bool extended = true;
};

// The code page that `encoding` names, case aside: by a name that iconv
// knows it by ("SHIFT_JIS", "ISO8859-1"), or by number, alone or after
// "CP", "WINDOWS-" or "IBM" ("949", "CP949"); nothing for another name, nor
// for 0 to 3, which Windows takes for the machine's own code pages (the
// ANSI, OEM, Macintosh and thread's), so that a text would read otherwise
// on another machine.
std::optional<NamedCodePage> CodePageNamed(std::string_view encoding);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_CODE_PAGE_NAMES_H_

// The names that a wildcard finds on Windows: which long names match its
// pattern, and the path that opens each exactly as it is.
#ifndef TUNEPAK_PLATFORM_WILDCARD_H_
#define TUNEPAK_PLATFORM_WILDCARD_H_

#include <string>
#include <string_view>

namespace platform {

// True when the long name `name` matches `pattern`, in which "*" stands for
// any run of characters and "?" for any one, and other characters match
// those that `same` takes for them (on Windows, the system's comparison of
// names, with case aside). As in Windows, a ".*" that ends the pattern may
// also match the name's end: "*.*" takes every name, "song.*" takes "song".
bool MatchesPattern(std::u16string_view pattern, std::u16string_view name,
                    bool (*same)(char16_t, char16_t));

// The form of the full path `full` that Windows opens as it is, trimming no
// trailing dot or space: "\\?\C:\..." for "C:\..." or "\\.\C:\...", and
// "\\?\UNC\server\share\..." for "\\server\share\...".
std::u16string VerbatimPath(std::u16string_view full);

#ifdef _WIN32
// The same for the wide strings of Windows, whose wchar_t is a UTF-16 unit.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view name,
                    bool (*same)(wchar_t, wchar_t));
std::wstring VerbatimPath(std::wstring_view full);
#endif

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_WILDCARD_H_

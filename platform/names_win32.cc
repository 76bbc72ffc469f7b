// Names on Windows: the wildcards that a console program expands itself,
// and a bell's name stored in the ANSI code page.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belldb/belldb.h"
#include "platform/names.h"
#include "platform/platform_win32.h"
#include "platform/text_conversion.h"
#include "platform/wildcard.h"

namespace platform {
namespace {

// The full path that Windows makes of `path`, from the current folder, as
// it does to open it; nothing when it cannot.
std::optional<std::wstring> FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFullPathNameW(
        path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    // Too small, the buffer is given the length that it needs, its zero
    // included.
    const bool fits = length < full.size();
    full.resize(length);
    if (fits) return full;
  }
}

}  // namespace

bool MatchesPattern(std::wstring_view pattern, std::wstring_view name) {
  return MatchesPattern(pattern, name, [](wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
  });
}

std::vector<FoundFile> ExpandWildcards(const std::string& name) {
  const std::vector<FoundFile> typed = {{name, name}};
  const std::size_t folder_length = FolderPrefixLength(name);
  if (name.find_first_of("*?", folder_length) == std::string::npos) {
    return typed;
  }
  const std::string folder = name.substr(0, folder_length);
  const std::wstring pattern =
      WideFromUtf8(std::string_view(name).substr(folder_length));
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(WideFromUtf8(name).c_str(), FindExInfoBasic, &found,
                       FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return typed;
  std::vector<std::wstring> matches;
  do {
    // Folders are left out: a CVD file is never one. The search matches
    // short names too, by which "song.cvdold" is "SONG~1.CVD".
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        MatchesPattern(pattern, found.cFileName)) {
      matches.emplace_back(found.cFileName);
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  if (matches.empty()) return typed;
  std::sort(matches.begin(), matches.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return CompareStringOrdinal(a.data(), static_cast<int>(a.size()),
                                          b.data(), static_cast<int>(b.size()),
                                          TRUE) == CSTR_LESS_THAN;
            });
  // The folder is read as Windows reads what is typed ("sub\..\", "C:",
  // none for the current one); the names found in it are taken as they are.
  std::optional<std::wstring> full_folder =
      FullPath(folder.empty() ? L"." : WideFromUtf8(folder));
  if (full_folder && !full_folder->ends_with(L'\\')) *full_folder += L'\\';
  std::vector<FoundFile> files;
  for (const std::wstring& match : matches) {
    FoundFile& file = files.emplace_back();
    file.name = folder + Utf8FromWide(match);
    file.path = full_folder ? Utf8FromWide(VerbatimPath(*full_folder + match))
                            : file.name;
  }
  return files;
}

std::optional<std::string> StoredName(std::string_view name) {
  // Stored only as bytes that read back as the name itself: no default
  // character took a place, and no two characters share one form.
  const std::wstring wide = WideFromUtf8(name);
  bool used_default = false;
  std::string ansi = AnsiFromWide(wide, &used_default);
  if (used_default || WideFromAnsi(ansi) != wide) return std::nullopt;
  // Nor bytes that the code page reads but iconv, and so cvdinfo, reads as
  // no character: an undefined byte (0x81 in 1252) or a user-defined pair
  // (C9A1 in 949), which are not the code page's characters elsewhere.
  bool unknown = false;
  const std::unique_ptr<belldb::TextConverter> converter =
      OpenTextConverter(std::to_string(GetACP()), &unknown);
  if (converter != nullptr) {
    std::string utf8;
    const belldb::Conversion read =
        converter->ToUtf8(belldb::BytesOf(ansi), utf8, false);
    if (read.fault || read.taken != ansi.size()) return std::nullopt;
  }
  return ansi;
}

}  // namespace platform

// The code pages of Windows that encodings' names stand for: the names that
// iconv gives them, or their numbers, as --encoding takes them.
#include "platform/code_page_names.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
namespace {

// The code pages by the names that iconv knows them by; others go by
// number, alone or after "CP", "WINDOWS-" or "IBM". Where a system lacks
// EUC-KR's own code page (Wine does), Korean's code page 949 reads the same
// bytes alike, as it extends EUC-KR.
struct CodePageName {
  std::string_view name;
  unsigned code_page;
  unsigned instead = 0;  // where the system lacks `code_page`
  bool extended = true;
};
constexpr CodePageName kCodePageNames[] = {
    {"UTF-8", kUtf8CodePage},
    {"UTF8", kUtf8CodePage},
    {"SHIFT_JIS", 932, 0, false},
    {"SHIFT-JIS", 932, 0, false},
    {"SJIS", 932, 0, false},
    {"MS_KANJI", 932, 0, false},
    {"WINDOWS-31J", 932},
    {"EUC-JP", 20932},
    {"EUCJP", 20932},
    {"EUC-KR", 51949, 949},
    {"EUCKR", 51949, 949},
    {"UHC", 949},
    {"GBK", 936},
    {"GB2312", 936},
    {"EUC-CN", 936},
    {"BIG5", 950},
    {"BIG-5", 950},
    {"KOI8-R", 20866},
    {"KOI8-U", 21866},
    {"US-ASCII", 20127},
    {"ASCII", 20127},
    {"LATIN1", 28591},
    {"LATIN2", 28592},
    {"ISO-8859-1", 28591},
    {"ISO-8859-2", 28592},
    {"ISO-8859-3", 28593},
    {"ISO-8859-4", 28594},
    {"ISO-8859-5", 28595},
    {"ISO-8859-6", 28596},
    {"ISO-8859-7", 28597},
    {"ISO-8859-8", 28598},
    {"ISO-8859-9", 28599},
    {"ISO-8859-13", 28603},
    {"ISO-8859-15", 28605},
};

// CP_ACP, CP_OEMCP, CP_MACCP and CP_THREAD_ACP are 0 to 3.
constexpr unsigned kLastStandInCodePage = 3;

char Upper(char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

}  // namespace

std::optional<NamedCodePage> CodePageNamed(std::string_view encoding) {
  std::string name;
  for (const char c : encoding) name += Upper(c);
  if (name.starts_with("ISO8859-")) name.insert(3, "-");
  for (const CodePageName& known : kCodePageNames) {
    if (known.name == name) {
      return NamedCodePage{known.code_page, known.instead, known.extended};
    }
  }
  std::string_view number = name;
  for (const std::string_view prefix : {"CP", "WINDOWS-", "IBM"}) {
    if (number.starts_with(prefix)) number.remove_prefix(prefix.size());
  }
  if (number.empty() || number.size() > 5 ||
      !std::all_of(number.begin(), number.end(),
                   [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto code_page = static_cast<unsigned>(std::stoul(std::string(number)));
  if (code_page <= kLastStandInCodePage) return std::nullopt;
  return NamedCodePage{code_page};
}

}  // namespace platform

// The encodings that the browser page offers for names and memos, each with
// the Encoding Standard's label that the browser decodes it by and the words
// the page shows; both programs' converters know them all.
#ifndef TUNEPAK_BELLDB_ENCODINGS_H_
#define TUNEPAK_BELLDB_ENCODINGS_H_

#include <string_view>

namespace belldb {

struct OfferedEncoding {
  std::string_view name;   // as --encoding takes it, in capitals
  std::string_view label;  // the Encoding Standard's
  std::string_view description;
};

inline constexpr OfferedEncoding kOfferedEncodings[] = {
    {"UTF-8", "utf-8", "UTF-8"},
    {"CP932", "shift_jis", "Japanese, Shift_JIS (CP932)"},
    {"EUC-JP", "euc-jp", "Japanese, EUC-JP"},
    // The browser's euc-kr extends EUC-KR as CP949 does.
    {"CP949", "euc-kr", "Korean, EUC-KR (CP949)"},
    {"CP936", "gbk", "Chinese, simplified, GBK (CP936)"},
    {"BIG5-HKSCS", "big5", "Chinese, traditional, Big5 (Big5-HKSCS)"},
    {"CP1250", "windows-1250", "Central European (CP1250)"},
    {"CP1251", "windows-1251", "Cyrillic (CP1251)"},
    {"CP1252", "windows-1252", "Western European (CP1252)"},
    {"CP1253", "windows-1253", "Greek (CP1253)"},
    {"CP1254", "windows-1254", "Turkish (CP1254)"},
    {"CP1255", "windows-1255", "Hebrew (CP1255)"},
    {"CP1256", "windows-1256", "Arabic (CP1256)"},
    {"CP1257", "windows-1257", "Baltic (CP1257)"},
    {"ISO-8859-2", "iso-8859-2", "Latin-2 (ISO-8859-2)"},
    {"ISO-8859-5", "iso-8859-5", "Cyrillic (ISO-8859-5)"},
    {"ISO-8859-7", "iso-8859-7", "Greek (ISO-8859-7)"},
    {"ISO-8859-15", "iso-8859-15", "Latin-9 (ISO-8859-15)"},
    {"KOI8-R", "koi8-r", "Russian (KOI8-R)"},
};

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_ENCODINGS_H_

// The system's converters of text between encodings, to and from UTF-8, as
// belldb's decoding takes them: iconv on POSIX, the code pages on Windows,
// the browser's in the page.
#ifndef TUNEPAK_PLATFORM_TEXT_CONVERSION_H_
#define TUNEPAK_PLATFORM_TEXT_CONVERSION_H_

#include <memory>
#include <string>

#include "belldb/belldb.h"

namespace platform {

// The system's converter from text in another encoding to UTF-8: iconv on
// POSIX, which knows encodings by names such as "CP949" or "SHIFT_JIS"; on
// Windows the code pages, by those names or by number ("949"). Nothing when
// it cannot be opened; `*unknown` tells whether that is because the system
// knows no such encoding (else it lacks the memory or the files for it).
std::unique_ptr<belldb::TextConverter> OpenTextConverter(
    const std::string& encoding, bool* unknown);

// The system's converter from UTF-8 into `encoding`; nothing when it cannot
// be opened.
std::unique_ptr<belldb::TextEncoder> OpenTextEncoder(
    const std::string& encoding);

// Both, as belldb's FindEncoding and EncodedText take them.
inline constexpr belldb::TextConversion kTextConversion = {OpenTextConverter,
                                                           OpenTextEncoder};

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_TEXT_CONVERSION_H_

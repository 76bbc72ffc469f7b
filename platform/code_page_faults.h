// The characters that Windows reads from a code page where glibc's iconv,
// by the same name, reads none, so that both systems show them as bytes.
#ifndef TUNEPAK_PLATFORM_CODE_PAGE_FAULTS_H_
#define TUNEPAK_PLATFORM_CODE_PAGE_FAULTS_H_

#include <cstdint>
#include <span>

#include "platform/code_page_names.h"

namespace platform {

// Whether `character`, the one or two bytes of a character of the code page
// `page.number`, which Windows reads as the UTF-16 unit `unit`, is no
// character to iconv: in US-ASCII (20127) a byte beyond ASCII, which Windows
// takes for its low seven bits; where a code page leaves a byte undefined,
// the C1 control that Windows reads it as (0x81 in 1252, 0x80 in 932 and
// 949); the private-use characters that Windows gives for what iconv has
// none (949's C9A1 and FEA1, 936's and 950's user-defined areas, and 932's
// 0xA0 on some systems), but those of the user-defined areas that iconv
// reads alike where `page.extended`; and without it, the NEC and IBM rows of
// 932.
bool IsFaultToIconv(const NamedCodePage& page,
                    std::span<const std::uint8_t> character, char16_t unit);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_CODE_PAGE_FAULTS_H_

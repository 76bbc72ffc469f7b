// The characters that Windows reads from a code page where glibc's iconv,
// by the same name, reads none.
#include "platform/code_page_faults.h"

#include <cstdint>
#include <span>

namespace platform {
namespace {

// A code page whose table leaves bytes undefined, which Windows reads all
// the same: as the C1 controls of the range given (an undefined byte of
// 1252 as the control of its own value), or as private-use characters. The
// user-defined area, by its lead bytes, is the one that iconv reads as
// Windows does, to the same private-use characters.
struct UndefinedBytes {
  unsigned code_page;
  char16_t controls_first = 0x80;
  char16_t controls_last = 0x9f;
  std::uint8_t user_first = 1;  // none
  std::uint8_t user_last = 0;
};

// The code pages whose every byte and pair Windows and glibc were found to
// read alike but for these. EUC-JP's 0x8F begins a character of three bytes
// to iconv, which Windows reads as a control; Big5's 0x80 is U+0080 to both.
constexpr UndefinedBytes kUndefinedBytes[] = {
    {874},
    {932, 0x80, 0x9f, 0xf0, 0xf9},
    {936},
    {949},
    {950, 1, 0, 0xc6, 0xc8},
    {1250},
    {1251},
    {1252},
    {1253},
    {1254},
    {1255},
    {1256},
    {1257},
    {1258},
    {20932, 0x8e, 0x8f},
};

constexpr unsigned kUsAscii = 20127;

bool IsPrivateUse(char16_t unit) { return unit >= 0xe000 && unit <= 0xf8ff; }

}  // namespace

bool IsFaultToIconv(const NamedCodePage& page,
                    std::span<const std::uint8_t> character, char16_t unit) {
  if (character.empty()) return false;
  if (page.number == kUsAscii) return character[0] >= 0x80;
  // Windows' 1255 has Hebrew's point holam haser for vav (U+05BA) at 0xCA,
  // which glibc's table leaves undefined.
  if (page.number == 1255 && character.size() == 1 && character[0] == 0xca) {
    return true;
  }
  // glibc's SHIFT_JIS has JIS X 0208 alone, without the rows that
  // Microsoft's 932 adds: NEC's 13th row and the IBM extensions.
  if (page.number == 932 && !page.extended && character.size() == 2) {
    const std::uint8_t lead = character[0];
    if (lead == 0x87 || lead == 0xed || lead == 0xee ||
        (lead >= 0xfa && lead <= 0xfc)) {
      return true;
    }
  }
  for (const UndefinedBytes& undefined : kUndefinedBytes) {
    if (undefined.code_page != page.number) continue;
    if (character.size() == 1 && unit >= undefined.controls_first &&
        unit <= undefined.controls_last) {
      return true;
    }
    const bool user_defined = character.size() == 2 && page.extended &&
                              character[0] >= undefined.user_first &&
                              character[0] <= undefined.user_last;
    return IsPrivateUse(unit) && !user_defined;
  }
  return false;
}

}  // namespace platform

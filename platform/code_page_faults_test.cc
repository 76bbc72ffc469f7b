// The characters of Windows' code pages that iconv reads as none: each
// rule, and the characters beside it that stand. The programs' suite holds
// them against glibc's iconv, byte for byte (tests/end_to_end/names.py).
#include "platform/code_page_faults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/code_page_names.h"

namespace platform {
namespace {

TEST(IsFaultToIconvTest, TellsWhatIconvReadsAsNoCharacter) {
  const struct {
    std::string encoding;
    std::vector<std::uint8_t> bytes;
    char16_t unit;  // as Windows reads them
    bool fault;
  } kCases[] = {
      // US-ASCII, whose high bytes Windows reads as their low seven bits.
      {"ASCII", {0x43}, u'C', false},
      {"US-ASCII", {0xe9}, u'i', true},
      {"20127", {0x80}, 0x00, true},
      {"20127", {0xff}, 0x7f, true},
      // Undefined bytes, read as C1 controls, and the defined ones.
      {"CP1252", {0x81}, 0x81, true},
      {"CP1252", {0x9d}, 0x9d, true},
      {"CP1252", {0x80}, 0x20ac, false},
      {"1250", {0x98}, 0x98, true},
      {"CP874", {0x90}, 0x90, true},
      {"CP1255", {0xca}, 0x05ba, true},
      {"CP1255", {0xc9}, 0x05b9, false},
      {"CP932", {0x80}, 0x80, true},
      {"CP949", {0x80}, 0x80, true},
      {"GBK", {0x80}, 0x20ac, false},
      {"EUC-JP", {0x8f}, 0x8f, true},
      {"EUC-JP", {0x8d}, 0x8d, false},
      {"BIG5", {0x80}, 0x80, false},
      // Private-use characters: a fault but in the user-defined areas that
      // iconv reads alike.
      {"CP932", {0xa0}, 0xf8f0, true},
      {"CP932", {0xf0, 0x40}, 0xe000, false},
      {"CP932", {0xf9, 0xfc}, 0xe757, false},
      {"SHIFT_JIS", {0xf0, 0x40}, 0xe000, true},
      // NEC's and IBM's rows, which glibc's SHIFT_JIS lacks.
      {"SJIS", {0x87, 0x40}, 0x2460, true},
      {"SHIFT_JIS", {0xed, 0x40}, 0x7e8a, true},
      {"MS_KANJI", {0xfc, 0x4b}, 0x9ed1, true},
      {"CP932", {0x87, 0x40}, 0x2460, false},
      {"WINDOWS-31J", {0xfa, 0x40}, 0x2170, false},
      {"SHIFT_JIS", {0x88, 0x9f}, 0x4e9c, false},
      {"CP949", {0xc9, 0xa1}, 0xe05d, true},
      {"UHC", {0xfe, 0xfe}, 0xe0bb, true},
      {"CP949", {0xc7, 0xd1}, 0xd55c, false},
      {"CP936", {0xaa, 0xa1}, 0xe05d, true},
      {"CP936", {0xa1, 0x40}, 0xe525, true},
      {"CP950", {0xc6, 0xa1}, 0xf6b1, false},
      {"CP950", {0xfa, 0x40}, 0xe000, true},
      {"CP950", {0xff}, 0xf8f8, true},
      // Code pages of no such rule, and UTF-8, which is UTF-8 to both.
      {"ISO-8859-1", {0x81}, 0x81, false},
      {"KOI8-R", {0x80}, 0x2500, false},
      {"UTF-8", {0xee, 0x80}, 0xe000, false},
  };
  for (const auto& c : kCases) {
    const std::optional<NamedCodePage> page = CodePageNamed(c.encoding);
    ASSERT_TRUE(page) << c.encoding;
    EXPECT_EQ(IsFaultToIconv(*page, c.bytes, c.unit), c.fault)
        << c.encoding << " " << std::hex << +c.bytes[0];
  }
}

}  // namespace
}  // namespace platform

// Unit tests of the mode that grants no more than an access control list:
// the owning group's own entry within the mask, never the mask alone.
#include "platform/posix_acl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "belldb/belldb.h"

namespace platform {
namespace {

using belldb::PutU16;
using belldb::PutU32;

constexpr std::uint16_t kUserObj = 0x01;
constexpr std::uint16_t kUser = 0x02;
constexpr std::uint16_t kGroupObj = 0x04;
constexpr std::uint16_t kMask = 0x10;
constexpr std::uint16_t kOther = 0x20;

// A list in Linux's form, of entries (tag, permissions).
std::vector<std::uint8_t> Acl(
    std::vector<std::pair<std::uint16_t, std::uint16_t>> entries) {
  std::vector<std::uint8_t> bytes(4 + 8 * entries.size(), 0xff);
  PutU32(bytes.data(), 2);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    PutU16(bytes.data() + 4 + 8 * i, entries[i].first);
    PutU16(bytes.data() + 6 + 8 * i, entries[i].second);
  }
  return bytes;
}

TEST(PosixAclTest, TheGroupKeepsOnlyWhatItsOwnEntryGranted) {
  const struct {
    const char* what;
    unsigned mode;  // as the system shows it: group bits are the mask
    std::vector<std::uint8_t> acl;
    unsigned expected;
  } kCases[] = {
      {"group shut out, mask rw", 0660,
       Acl({{kUserObj, 6},
            {kUser, 6},
            {kGroupObj, 0},
            {kMask, 6},
            {kOther, 0}}),
       0600},
      {"group r within mask rw", 0664,
       Acl({{kUserObj, 6},
            {kGroupObj, 4},
            {kUser, 7},
            {kMask, 6},
            {kOther, 4}}),
       0644},
      {"group rw beyond mask r", 0640,
       Acl({{kUserObj, 6}, {kGroupObj, 6}, {kMask, 4}, {kOther, 0}}), 0640},
      {"no mask: the group's entry", 0750,
       Acl({{kUserObj, 7}, {kGroupObj, 5}, {kOther, 0}}), 0750},
      {"set-group-ID and sticky bits stay", 02670,
       Acl({{kUserObj, 6}, {kGroupObj, 0}, {kMask, 7}, {kOther, 0}}), 02600},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ModeWithinAcl(c.mode, c.acl), c.expected) << c.what;
  }
}

TEST(PosixAclTest, AListThatCannotBeReadLeavesTheOwnerAlone) {
  std::vector<std::uint8_t> version_one = Acl({{kGroupObj, 6}});
  PutU32(version_one.data(), 1);
  std::vector<std::uint8_t> cut = Acl({{kUserObj, 6}, {kGroupObj, 6}});
  cut.pop_back();
  const std::vector<std::uint8_t> kUnreadable[] = {
      {}, version_one, cut, Acl({{kUserObj, 6}, {kOther, 4}})};
  for (const auto& acl : kUnreadable)
    EXPECT_EQ(ModeWithinAcl(0664, acl), 0600u);
}

}  // namespace
}  // namespace platform

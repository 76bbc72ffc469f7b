// The name of a file written beside another before it takes that file's
// place: a dot, the other file's name and six letters or digits.
#ifndef TUNEPAK_PLATFORM_PENDING_NAME_H_
#define TUNEPAK_PLATFORM_PENDING_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A name for the file written beside `path`, in its folder
// (".song.cvd.k3x9q2"), made from `*seed`, which moves on for the next try
// when a file of that name is there. The name of `path` is shortened where
// needed, at a character's start, to keep the new name within the 255 bytes
// that file systems allow.
std::string PendingName(std::string_view path, std::uint64_t* seed);

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_PENDING_NAME_H_

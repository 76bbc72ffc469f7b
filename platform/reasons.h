// Why a call of the platform failed, for the messages: the system's words,
// taken where its call failed, or our own where we refused what it took.
#ifndef TUNEPAK_PLATFORM_REASONS_H_
#define TUNEPAK_PLATFORM_REASONS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "belldb/belldb.h"

namespace platform {

// Why the last call of the platform that failed did so, for a message, in
// UTF-8 on one line: the system's reason, taken where its call failed ("No
// such file or directory"; on Windows in the user's language), or one of
// ours below where we refused what the system would have taken, or a file
// did not hold what it measured. Calls that succeed leave it as it was, and
// so do writes to the standard streams.
std::string FailureReason();

// The system's words for its error `code` (errno, or on Windows a code of
// GetLastError), without the full stop and line end that Windows adds.
std::string SystemErrorText(std::uint32_t code);

// Notes our own words as the reason of the call that is failing, for
// FailureReason. (The system's errors are noted by each system's code.)
void NoteReason(std::string_view reason);

// Our own reasons. A folder, a FIFO or a device is refused without waiting
// for it; the system would open some of them. A file that does not hold its
// measured length is told in the words of belldb's inputs, which follow.
inline constexpr std::string_view kIsFolderReason = "is a directory";
inline constexpr std::string_view kIsFifoReason =
    "is a FIFO, not a regular file";
inline constexpr std::string_view kIsPipeReason =
    "is a pipe, not a regular file";
inline constexpr std::string_view kIsDeviceReason =
    "is a device, not a regular file";
inline constexpr std::string_view kIsSocketReason =
    "is a socket, not a regular file";
inline constexpr std::string_view kNotRegularReason = "not a regular file";
inline constexpr std::string_view kReadOnlyReason = "is read-only";
inline constexpr std::string_view kTookNothingReason =
    "the file took no more bytes";
inline constexpr std::string_view kNotCutReason =
    "the file still holds bytes after it was cut";
inline constexpr std::string_view kChangedReason =
    "the name led to another file once it was open";
using belldb::kEndedEarlyReason;
using belldb::kHoldsMoreReason;
using belldb::kShrankReason;

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_REASONS_H_

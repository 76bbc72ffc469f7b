// Why a call of the platform failed, on POSIX: errno as the failing call left
// it, or our own words, such as those for a file that is no regular file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform_posix.h"
#include "platform/reasons.h"

namespace platform {
namespace {

// Why the last call that failed did so: the system's error, taken as its
// call failed, before anything else could change errno; or our own words.
int failed_error = 0;
std::string_view own_reason;

}  // namespace

void NoteError(int error) {
  failed_error = error;
  own_reason = {};
}

void NoteReason(std::string_view reason) { own_reason = reason; }

bool IsRegularOrNoted(mode_t mode) {
  if (S_ISREG(mode)) return true;
  NoteReason(S_ISDIR(mode)                    ? kIsFolderReason
             : S_ISFIFO(mode)                 ? kIsFifoReason
             : S_ISCHR(mode) || S_ISBLK(mode) ? kIsDeviceReason
             : S_ISSOCK(mode)                 ? kIsSocketReason
                                              : kNotRegularReason);
  return false;
}

bool IsRegularOrNoted(int fd, struct stat& status) {
  if (fstat(fd, &status) != 0) {
    NoteError();
    return false;
  }
  return IsRegularOrNoted(status.st_mode);
}

std::string FailureReason() {
  if (!own_reason.empty()) return std::string(own_reason);
  if (failed_error == 0) return "no reason given";
  return SystemErrorText(static_cast<std::uint32_t>(failed_error));
}

std::string SystemErrorText(std::uint32_t code) {
  return std::strerror(static_cast<int>(code));
}

}  // namespace platform

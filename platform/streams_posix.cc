// The standard streams on POSIX: messages and data written to them, and
// what they go to (a file of the run's, a terminal, each other).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "platform/platform_posix.h"
#include "platform/streams.h"

namespace platform {
namespace {

int StreamFd(StandardStream stream) {
  return stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
}

bool IsRegularFile(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// The standard streams that were closed when the process started, by their
// numbers. They are open on the null device now, but what is written to
// them is lost all the same.
bool closed_at_start[3] = {};

}  // namespace

bool OpenClosedStreamsOnNull() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed_at_start[fd] = true;
    // open() takes the lowest free number, which is `fd` itself.
    if (open("/dev/null", O_RDWR) != fd) return false;
  }
  return true;
}

bool StreamGoesToFile(StandardStream stream, const char* path) {
  return IsRegularFile(StreamFd(stream)) &&
         NamesOpenFile(path, File::Borrowed(StreamFd(stream)));
}

bool StreamGoesToFile(StandardStream stream, const File& file) {
  return IsRegularFile(StreamFd(stream)) &&
         SameFile(File::Borrowed(StreamFd(stream)), file);
}

bool WriteToStandardStream(StandardStream stream, std::string_view text) {
  return !closed_at_start[StreamFd(stream)] &&
         TransferExact(StreamFd(stream), text.data(), text.size(), write) > 0;
}

bool StandardStreamsShareAPlace() {
  struct stat output;
  struct stat error;
  return !closed_at_start[STDOUT_FILENO] && !closed_at_start[STDERR_FILENO] &&
         fstat(STDOUT_FILENO, &output) == 0 &&
         fstat(STDERR_FILENO, &error) == 0 && output.st_dev == error.st_dev &&
         output.st_ino == error.st_ino;
}

std::optional<File> StandardOutputForData() {
  if (closed_at_start[STDOUT_FILENO]) return std::nullopt;
  return File::Borrowed(STDOUT_FILENO);
}

bool IsTerminal(const File& file) { return isatty(Fd(file)) == 1; }

void SetRedirectedText(RedirectedText) {}

}  // namespace platform

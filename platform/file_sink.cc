// An open file as a sink of bytes.
#include "platform/file_sink.h"

#include <cstdint>
#include <span>
#include <string>

#include "platform/reasons.h"

namespace platform {

belldb::ByteSink FileSink(const File& file) {
  return {[&file](std::span<const std::uint8_t> bytes, std::string* reason) {
    if (WriteExact(file, bytes.data(), bytes.size())) return true;
    *reason = FailureReason();
    return false;
  }};
}

}  // namespace platform

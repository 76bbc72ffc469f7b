// A file read whole as an input of a record.
#include "platform/file_input.h"

#include "platform/reasons.h"

namespace platform {

// Fills a buffer sized to the measured length, plus a terminator's byte when asked.
std::optional<belldb::InputFailure> FileInput::Read(bool terminated) {
  size_ = 0;
  buffer_.reset(TakeBuffer(file_.length + (terminated ? 1 : 0)));
  if (buffer_ == nullptr) {
    return belldb::InputFailure{belldb::InputFailure::Kind::kMemory, ""};
  }
  const auto length = static_cast<std::size_t>(file_.length);
  if (!ReadToEnd(file_.file, buffer_.get(), length)) {
    return belldb::InputFailure{belldb::InputFailure::Kind::kRead,
                                FailureReason()};
  }
  // The zero is no byte of the file: "hi" gives three bytes, while length() stays 2.
  if (terminated) buffer_[length] = 0;
  // Set last, so that bytes() is empty after a failed read.
  size_ = length + (terminated ? 1 : 0);
  return std::nullopt;
}

}  // namespace platform

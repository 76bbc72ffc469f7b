// An open file as an input of a record: measured when it was opened, and
// read whole into a buffer of its own, refused if it holds other than that.
#ifndef TUNEPAK_PLATFORM_FILE_INPUT_H_
#define TUNEPAK_PLATFORM_FILE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "belldb/belldb.h"
#include "platform/buffers.h"
#include "platform/files.h"

namespace platform {

// The bytes of `file`, read from its start into a buffer of TakeBuffer's:
// all that it measured, no more following, and measuring so still. A file
// that grew or shrank meanwhile, or one that holds other than its measured
// length (as files in /proc do), is a failed read, the reason noted where
// the system's call failed (see FailureReason).
class FileInput final : public belldb::RecordInput {
 public:
  explicit FileInput(InputFile file) : file_(std::move(file)) {}

  File& file() { return file_.file; }
  const File& file() const { return file_.file; }

  std::uint64_t length() const override { return file_.length; }
  std::optional<belldb::InputFailure> Read(bool terminated) override;
  std::span<const std::uint8_t> bytes() const override {
    return {buffer_.get(), size_};
  }

 private:
  InputFile file_;
  Buffer buffer_;
  std::size_t size_ = 0;
};

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_FILE_INPUT_H_

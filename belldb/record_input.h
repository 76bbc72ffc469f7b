// Where a record's field takes its bytes from: an input of a measured
// length that reads itself whole into memory of its own, or says why not.
#ifndef TUNEPAK_BELLDB_RECORD_INPUT_H_
#define TUNEPAK_BELLDB_RECORD_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace belldb {

// What is said of an input that does not hold its measured length.
inline constexpr std::string_view kEndedEarlyReason =
    "the file ended before its measured length";
inline constexpr std::string_view kHoldsMoreReason =
    "the file holds more than its measured length";
inline constexpr std::string_view kShrankReason =
    "the file shrank while it was read";

// Why an input's bytes could not be had: no memory for them, or a read that
// failed or found other than the measured bytes, `reason` saying why, in
// the system's words or ours.
struct InputFailure {
  enum class Kind { kMemory, kRead };
  Kind kind;
  std::string reason;
};

// An input of a record: a file, or bytes in memory. The writer reads each
// once, straight into the buffer that it then writes out in one piece.
class RecordInput {
 public:
  virtual ~RecordInput() = default;

  // The length measured when the input was opened.
  virtual std::uint64_t length() const = 0;

  // Reads all `length()` bytes into memory of the input's own, followed by
  // a zero byte when `terminated`, as a text field ends; nothing when they
  // are there (see `bytes`), else why not. An input that holds more or
  // fewer bytes than it measured is a failed read.
  virtual std::optional<InputFailure> Read(bool terminated) = 0;

  // The bytes read, the zero included; empty before a Read that succeeded.
  virtual std::span<const std::uint8_t> bytes() const = 0;
};

// Bytes already in memory, as the page holds them, copied as a file's are
// read; `source` need last only until then.
class MemoryInput final : public RecordInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> source)
      : source_(source) {}

  std::uint64_t length() const override { return source_.size(); }
  std::optional<InputFailure> Read(bool terminated) override;
  std::span<const std::uint8_t> bytes() const override {
    return {copy_.get(), size_};
  }

 private:
  std::span<const std::uint8_t> source_;
  std::unique_ptr<std::uint8_t[]> copy_;
  std::size_t size_ = 0;
};

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_RECORD_INPUT_H_

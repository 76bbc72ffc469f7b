// A file read at any offset through a buffer.
#include "platform/file_reader.h"

#include <algorithm>
#include <optional>
#include <span>

#include "platform/reasons.h"

namespace platform {
namespace {

constexpr std::size_t kReadAheadSize = 64 << 10;

// Marks `reader` failed by a read that gave `moved` bytes, or none at all.
void MarkFailed(FileReader& reader, std::optional<std::size_t> moved) {
  reader.failed = true;
  reader.failure_reason =
      moved ? std::string(kEndedEarlyReason) : FailureReason();
}

bool ReadThroughBuffer(FileReader& reader, std::uint64_t offset,
                       std::span<std::uint8_t> into) {
  if (reader.failed) return false;
  const auto buffered = [&reader, offset, &into] {
    return offset >= reader.buffer_offset &&
           offset + into.size() <= reader.buffer_offset + reader.buffer.size();
  };
  if (!buffered()) {
    // Reads larger than the buffer go straight into their place.
    if (into.size() > kReadAheadSize) {
      const auto moved = ReadAt(reader.file, offset, into.data(), into.size());
      if (moved != into.size()) MarkFailed(reader, moved);
      return !reader.failed;
    }
    const std::size_t wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(kReadAheadSize, reader.size - offset));
    reader.buffer.resize(wanted);
    reader.buffer_offset = offset;
    const auto moved =
        ReadAt(reader.file, offset, reader.buffer.data(), wanted);
    if (moved != wanted || !buffered()) {
      reader.buffer.clear();
      MarkFailed(reader, moved);
      return false;
    }
  }
  std::copy_n(reader.buffer.begin() + (offset - reader.buffer_offset),
              into.size(), into.begin());
  return true;
}

}  // namespace

belldb::ByteSource SourceOf(FileReader& reader) {
  return {reader.size,
          [&reader](std::uint64_t offset, std::span<std::uint8_t> into) {
            return ReadThroughBuffer(reader, offset, into);
          }};
}

bool EndsWhereMeasured(FileReader& reader) {
  if (reader.failed) return false;
  std::uint8_t byte;
  const std::optional<std::size_t> moved =
      ReadAt(reader.file, reader.size, &byte, 1);
  if (moved != 0u) {
    reader.failed = true;
    reader.failure_reason =
        moved ? std::string(kHoldsMoreReason) : FailureReason();
  } else if (!StillMeasures(reader.file, reader.size)) {
    // Cut while it was read, a file may have handed out zeros it never held.
    reader.failed = true;
    reader.failure_reason = FailureReason();
  }
  return !reader.failed;
}

}  // namespace platform

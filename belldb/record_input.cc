// The input of bytes in memory.
#include "belldb/record_input.h"

#include <algorithm>
#include <new>

namespace belldb {

std::optional<InputFailure> MemoryInput::Read(bool terminated) {
  const std::size_t size = source_.size() + (terminated ? 1 : 0);
  // Cleared first, so that after a failed allocation bytes() is empty, not an old length over a
  // null pointer.
  size_ = 0;
  copy_.reset(new (std::nothrow) std::uint8_t[size > 0 ? size : 1]);
  if (copy_ == nullptr) return InputFailure{InputFailure::Kind::kMemory, ""};
  std::copy(source_.begin(), source_.end(), copy_.get());
  // For 3 source bytes, `size` is 4 and the zero lands at index 3.
  if (terminated) copy_[source_.size()] = 0;
  size_ = size;
  return std::nullopt;
}

}  // namespace belldb

// The checks of a file that are the same on every system, made of the
// calls in each system's own files_*.cc.
#include "platform/files.h"

#include <cstdint>
#include <optional>

#include "platform/reasons.h"

namespace platform {

bool StillMeasures(const File& file, std::uint64_t length) {
  const std::optional<std::uint64_t> measured = MeasureFile(file);
  if (measured && *measured != length) {
    NoteReason(*measured < length ? kShrankReason : kHoldsMoreReason);
  }
  return measured == length;
}

}  // namespace platform

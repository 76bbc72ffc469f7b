// Where a CVD file's bytes go, a piece at a time: memory, as the tests and
// the page take them, or whatever a program gives (an open file).
#ifndef TUNEPAK_BELLDB_BYTE_SINK_H_
#define TUNEPAK_BELLDB_BYTE_SINK_H_

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace belldb {

// `write` takes all of `bytes`, in one write of their exact count, or
// returns false with `*reason` telling why.
struct ByteSink {
  std::function<bool(std::span<const std::uint8_t> bytes, std::string* reason)>
      write;
};

// Appends every piece to `bytes`, which must outlive the sink.
ByteSink MemorySink(std::vector<std::uint8_t>& bytes);

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTE_SINK_H_

// Little byte-layout helpers: little-endian integers and zero-filled,
// fixed-width names, stored into a caller's buffer.
#ifndef TUNEPAK_BELLDB_BYTES_H_
#define TUNEPAK_BELLDB_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace belldb {

inline void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Fills `width` bytes with `name` and then zeros; `name` must fit.
inline void PutName(std::uint8_t* out, std::size_t width,
                    std::string_view name) {
  std::fill_n(out, width, std::uint8_t{0});
  std::copy(name.begin(), name.end(), out);
}

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTES_H_

// Little byte-layout helpers: little-endian integers and zero-filled,
// fixed-width names, stored into a caller's buffer or read back from one; and
// bytes seen as text, and text as bytes.
#ifndef TUNEPAK_BELLDB_BYTES_H_
#define TUNEPAK_BELLDB_BYTES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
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

// The little-endian unsigned integer in `bytes`, at most four of them.
inline std::uint32_t GetLittleEndian(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

// The big-endian 32-bit integer at the front of `bytes`, which holds four.
inline std::uint32_t GetBigEndian32(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | bytes[i];
  return value;
}

// The text of a zero-filled name area: its bytes up to the first zero.
inline std::string_view GetName(std::span<const std::uint8_t> area) {
  const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
  return {reinterpret_cast<const char*>(area.data()),
          static_cast<std::size_t>(end - area.begin())};
}

inline std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view TextOf(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_BYTES_H_

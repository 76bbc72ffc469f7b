// Helpers for the unit tests: bytes written as hexadecimal or put together
// as CVD files or SMAF chunks.
#ifndef TUNEPAK_BELLDB_TEST_SUPPORT_H_
#define TUNEPAK_BELLDB_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "belldb/byte_source.h"
#include "belldb/format.h"

namespace belldb {

// "01 0a ff" gives the three bytes 01 0A FF; spaces are for reading.
inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  std::string digits;
  for (char c : hex) {
    if (c == ' ') continue;
    digits += c;
    if (digits.size() == 2) {
      bytes += static_cast<char>(std::stoi(digits, nullptr, 16));
      digits.clear();
    }
  }
  return bytes;
}

inline std::string LittleEndian32(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

inline std::string BigEndian32(std::uint32_t value) {
  std::string bytes;
  for (int i = 3; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// A SMAF chunk: its four-byte id, its size and `data`.
inline std::string Chunk(const std::string& id, const std::string& data) {
  return id + BigEndian32(static_cast<std::uint32_t>(data.size())) + data;
}

// A chunk id with a number byte, as Id("ATR\0").
inline std::string Id(const char (&id)[5]) { return std::string(id, 4); }

// A SMAF file chunk whose size is the length of `body`.
inline std::string Smaf(const std::string& body) { return Chunk("MMMD", body); }

// One field: id, type, 32-bit length and data.
inline std::string FieldBytes(std::uint8_t id, std::uint8_t type,
                              std::string_view data) {
  return std::string{static_cast<char>(id), static_cast<char>(type)} +
         LittleEndian32(static_cast<std::uint32_t>(data.size())) +
         std::string(data);
}

// A whole file: the database name, `table`, the constant byte, the record
// count and the records' bytes.
inline std::string CvdBytes(std::span<const PropertyDef> table,
                            std::uint32_t record_count,
                            std::string_view records) {
  std::string bytes(kDatabaseName);
  bytes.resize(kDatabaseNameSize);
  bytes += LittleEndian32(static_cast<std::uint32_t>(table.size()));
  for (const PropertyDef& property : table) {
    std::string name(property.name);
    name.resize(kPropertyNameSize);
    bytes += static_cast<char>(property.id) + name +
             static_cast<char>(property.type);
  }
  return bytes + static_cast<char>(kConstantByte) +
         LittleEndian32(record_count) + std::string(records);
}

inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// `text`'s bytes to be read, while `text` lives.
inline ByteSource InMemory(std::string_view text) {
  return MemorySource(AsBytes(text));
}

// `text`'s bytes, each read adding the bytes it asks for to `bytes_read`.
inline ByteSource CountingReads(std::string_view text,
                                std::uint64_t& bytes_read) {
  ByteSource source = InMemory(text);
  source.read = [&bytes_read, read = source.read](
                    std::uint64_t offset, std::span<std::uint8_t> into) {
    bytes_read += into.size();
    return read(offset, into);
  };
  return source;
}

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_TEST_SUPPORT_H_

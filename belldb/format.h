// The CVD file's layout: the database name, the property table and the sizes
// of the fixed parts. Everything that reads or writes a CVD file uses these.
#ifndef TUNEPAK_BELLDB_FORMAT_H_
#define TUNEPAK_BELLDB_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace belldb {

// How a field's data is to be read. The width of a field is given by its
// length alone: both short-integer fields are type 0, yet one is written with
// two bytes and the other with four.
enum class ValueType : std::uint8_t {
  kShortInteger = 0,
  kInteger = 1,  // 32-bit
  kText = 2,     // the characters and one zero byte
  kRaw = 3,      // bytes passed through unchanged
};

struct PropertyDef {
  std::uint8_t id;
  std::string_view name;
  ValueType type;
};

// The database's ten properties. The names are stored in the file exactly so,
// capitals included; the ids jump from 8 to 30 for the sound data.
inline constexpr PropertyDef kAlmId{0, "AlmId", ValueType::kInteger};
inline constexpr PropertyDef kAlmOutPut{1, "AlmOutPut", ValueType::kInteger};
inline constexpr PropertyDef kIsSystemData{2, "IsSystemData",
                                           ValueType::kShortInteger};
inline constexpr PropertyDef kAlmFormat{3, "AlmFormat", ValueType::kInteger};
inline constexpr PropertyDef kAlmName{4, "AlmName", ValueType::kText};
inline constexpr PropertyDef kContID{5, "ContID", ValueType::kInteger};
inline constexpr PropertyDef kGrpOrd{6, "GrpOrd", ValueType::kShortInteger};
inline constexpr PropertyDef kAlmMemo{7, "AlmMemo", ValueType::kText};
inline constexpr PropertyDef kAlmDataLen{8, "AlmDataLen", ValueType::kInteger};
inline constexpr PropertyDef kAlmData{30, "AlmData", ValueType::kRaw};

// The table as the header declares it, always complete and in this order,
// whether or not the record carries a memo.
inline constexpr PropertyDef kPropertyTable[] = {
    kAlmId,  kAlmOutPut, kIsSystemData, kAlmFormat,  kAlmName,
    kContID, kGrpOrd,    kAlmMemo,      kAlmDataLen, kAlmData,
};

// The header: the database name in a zero-filled area, the property count,
// the property entries, then two constants: a byte 4 and the record count 1.
inline constexpr std::string_view kDatabaseName = "^^MYBELL_DB";
inline constexpr std::size_t kDatabaseNameSize = 20;
inline constexpr std::uint32_t kPropertyCount = std::size(kPropertyTable);
inline constexpr std::uint8_t kConstantByte = 4;
inline constexpr std::uint32_t kRecordCount = 1;

// A property entry: id byte, zero-filled name area, type byte.
inline constexpr std::size_t kPropertyNameSize = 21;
inline constexpr std::size_t kPropertyEntrySize = 1 + kPropertyNameSize + 1;

inline constexpr std::size_t kHeaderSize =
    kDatabaseNameSize + 4 + kPropertyCount * kPropertyEntrySize + 1 + 4;

// A field: id byte, type byte, 32-bit data length, then the data.
inline constexpr std::size_t kFieldHeadSize = 1 + 1 + 4;

// The bell's name is held in 40 bytes: at most 39 bytes of the name as
// stored, and a terminating zero.
inline constexpr std::size_t kAlmNameSize = 40;
inline constexpr std::size_t kMaxAlmNameLength = kAlmNameSize - 1;

// Field data lengths are 32-bit; a memo's length also counts its zero byte.
inline constexpr std::uint64_t kMaxDataLength = UINT32_MAX;
inline constexpr std::uint64_t kMaxMemoLength = kMaxDataLength - 1;

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_FORMAT_H_

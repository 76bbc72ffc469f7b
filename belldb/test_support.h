// Helpers for the unit tests: scratch files in a folder of the run's own,
// and bytes written as hexadecimal or put together as CVD files or SMAF
// chunks.
#ifndef TUNEPAK_BELLDB_TEST_SUPPORT_H_
#define TUNEPAK_BELLDB_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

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

// The folder of this run's scratch files, made under a name of its own, as
// mkdtemp makes one, so that runs which share the temporary folder never
// meet. A death test's child that runs the test anew (Windows) finds its
// name in the environment, and so the same files; only the process that
// made the folder removes it.
class ScratchFolder {
 public:
  static const std::filesystem::path& Path() {
    static const ScratchFolder folder;
    return folder.path_;
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  static constexpr const char* kVariable = "BELLDB_TEST_SCRATCH_FOLDER";

  ScratchFolder() {
    if (const char* given = std::getenv(kVariable);
        given != nullptr && *given != '\0') {
      path_ = given;
      return;
    }
    std::random_device random;
    std::mt19937_64 names(
        (std::uint64_t{random()} << 32) ^ std::uint64_t{random()} ^
        static_cast<std::uint64_t>(ProcessId()) ^
        static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
    // A name that another run took is passed over.
    do {
      char name[24];
      std::snprintf(name, sizeof name, "belldb_%016llx",
                    static_cast<unsigned long long>(names()));
      path_ = std::filesystem::temp_directory_path() / name;
    } while (!std::filesystem::create_directory(path_));
    owner_ = ProcessId();
#ifdef _WIN32
    _putenv_s(kVariable, path_.string().c_str());
#else
    setenv(kVariable, path_.c_str(), 1);
#endif
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (owner_ == ProcessId()) std::filesystem::remove_all(path_, ignored);
  }

  static long ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return getpid();
#endif
  }

  std::filesystem::path path_;
  long owner_ = -1;
};

// A file of the test's own, removed when the test ends.
class ScratchFile {
 public:
  explicit ScratchFile(std::string_view contents = "") {
    // Numbered within the test: where a death test's child runs the test
    // anew in a process of its own (Windows), it arrives at the same names.
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test != numbered_test_) {
      numbered_test_ = test;
      count_ = 0;
    }
    path_ = (ScratchFolder::Path() /
             (std::string(test->test_suite_name()) + "_" + test->name() + "_" +
              std::to_string(++count_)))
                .string();
    std::ofstream(path_, std::ios::binary) << contents;
  }
  ~ScratchFile() { std::filesystem::remove(path_); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const char* path() const { return path_.c_str(); }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  static inline const testing::TestInfo* numbered_test_ = nullptr;
  static inline int count_ = 0;
  std::string path_;
};

}  // namespace belldb

#endif  // TUNEPAK_BELLDB_TEST_SUPPORT_H_

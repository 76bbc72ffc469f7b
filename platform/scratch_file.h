// Files of the unit tests' own, made in a folder of the run's own and
// removed when they go, for the tests of what the system does with files.
#ifndef TUNEPAK_PLATFORM_SCRATCH_FILE_H_
#define TUNEPAK_PLATFORM_SCRATCH_FILE_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace platform {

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
  static constexpr const char* kVariable = "TUNEPAK_TEST_SCRATCH_FOLDER";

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
      char name[32];
      std::snprintf(name, sizeof name, "tunepak_%016llx",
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

}  // namespace platform

#endif  // TUNEPAK_PLATFORM_SCRATCH_FILE_H_

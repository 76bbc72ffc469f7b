// Why a call of the platform failed, on Windows: GetLastError as the failing
// call left it, in the user's language, or our own words.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform_win32.h"
#include "platform/reasons.h"

namespace platform {
namespace {

// Why the last call that failed did so: the system's error, taken as its
// call failed, or our own words.
DWORD failed_error = 0;
std::string_view own_reason;

}  // namespace

void NoteError(DWORD error) {
  failed_error = error;
  own_reason = {};
}

void NoteReason(std::string_view reason) { own_reason = reason; }

bool IsDiskFileOrNoted(HANDLE file) {
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_DISK) return true;
  NoteReason(type == FILE_TYPE_CHAR   ? kIsDeviceReason
             : type == FILE_TYPE_PIPE ? kIsPipeReason
                                      : kNotRegularReason);
  return false;
}

void NoteOpenError(const std::wstring& path) {
  const DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    NoteReason(kIsFolderReason);
  } else {
    NoteError(error);
  }
}

std::string FailureReason() {
  if (!own_reason.empty()) return std::string(own_reason);
  if (failed_error == 0) return "no reason given";
  return SystemErrorText(failed_error);
}

std::string SystemErrorText(std::uint32_t code) {
  // In the user's language (0 asks for it), as a UTF-16 text that the
  // system allocates.
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) {
    return "error " + std::to_string(code);
  }
  std::wstring text(words, length);
  LocalFree(words);
  // One line, without the full stop (or the ideographic one) and the line
  // end that the messages end in.
  std::replace(text.begin(), text.end(), L'\r', L' ');
  std::replace(text.begin(), text.end(), L'\n', L' ');
  while (!text.empty() && (text.back() == L' ' || text.back() == L'.' ||
                           text.back() == L'\u3002')) {
    text.pop_back();
  }
  return Utf8FromWide(text);
}

}  // namespace platform

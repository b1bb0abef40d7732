/*
 * Wraps a Windows error code, taken as given, from the thread's last error, or as a fixed code.
 * Message turns the code into the system's text in the user's language, or into "System error" and
 * the number when the system has no text.
 */
#include "platform/system_error.h"

#include <windows.h>

#include <string>

#include "platform/win32/api_path.h"

namespace quillon::platform {

TSystemError TSystemError::FromCode(int code) { return TSystemError(code); }
TSystemError TSystemError::Last() { return TSystemError(static_cast<int>(::GetLastError())); }
TSystemError TSystemError::FileTooLarge() { return TSystemError(ERROR_FILE_TOO_LARGE); }
TSystemError TSystemError::BadHandle() { return TSystemError(ERROR_INVALID_HANDLE); }
TSystemError TSystemError::NotAFolder() { return TSystemError(ERROR_DIRECTORY); }

// A missing file and a missing folder on its path both count as naming nothing.
bool TSystemError::NamesNothing() const { return code_ == ERROR_FILE_NOT_FOUND || code_ == ERROR_PATH_NOT_FOUND; }

std::u16string TSystemError::Message() const {
  wchar_t* text = nullptr;
  // Language 0: the user's language, as the system chooses it.
  const DWORD size = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code_), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (size == 0 || text == nullptr) {
    if (text != nullptr) ::LocalFree(text);
    return u"System error " + win32::Narrow16(std::to_wstring(static_cast<unsigned long>(code_)));
  }
  std::wstring_view message(text, size);
  // The system ends its texts with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.remove_suffix(1);
  std::u16string result = win32::Narrow16(message);
  ::LocalFree(text);
  return result;
}

}  // namespace quillon::platform

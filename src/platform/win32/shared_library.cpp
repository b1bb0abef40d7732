#include "platform/shared_library.h"

#include <windows.h>

#include "platform/system_error.h"
#include "platform/utf8.h"
#include "platform/win32/api_path.h"

namespace quillon::platform {

// Converts the UTF-8 file name to wide characters and loads the library through the wide call, so
// names outside the ANSI code page still load. On failure it hands back the system's text for the
// last error.
bool TSharedLibrary::Load(const char* file_name, std::u16string& error) {
  const std::wstring name = win32::Wide(FromUtf8(file_name));
  handle_ = ::LoadLibraryExW(name.c_str(), nullptr, 0);
  if (handle_ != nullptr) return true;
  error = TSystemError::Last().Message();
  return false;
}

void* TSharedLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace quillon::platform

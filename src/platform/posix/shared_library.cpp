#include "platform/shared_library.h"

#include <dlfcn.h>

#include "platform/utf8.h"

namespace quillon::platform {

bool TSharedLibrary::Load(const char* file_name, std::u16string& error) {
  // RTLD_LOCAL keeps the library's symbols (and those of its dependencies)
  // out of everything else's way.
  handle_ = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return true;
  const char* reason = ::dlerror();
  error = FromUtf8(reason != nullptr ? reason : "?");
  return false;
}

void* TSharedLibrary::Symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

}  // namespace quillon::platform

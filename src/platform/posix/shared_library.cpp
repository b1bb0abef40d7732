#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cstddef>
#include <new>

#include "platform/out_of_memory.h"
#include "platform/utf8.h"

namespace quillon::platform {

namespace {

// The loader's message for a mapping that failed names no cause
// ("failed to map segment from shared object"), and neither does errno
// afterwards. Without this much room left in the address space, more than
// the libraries the program loads take (libzip and what it needs: some
// 5 MiB), memory is the cause, whatever the message.
constexpr std::size_t kRoomForLibraries = std::size_t{8} << 20;

}  // namespace

bool TSharedLibrary::Load(const char* file_name, std::u16string& error) {
  // RTLD_LOCAL keeps the library's symbols (and those of its dependencies)
  // out of everything else's way.
  handle_ = ::dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (handle_ != nullptr) return true;
  const char* reason = ::dlerror();
  if (MemoryShort(kRoomForLibraries)) throw std::bad_alloc();
  error = FromUtf8(reason != nullptr ? reason : "?");
  return false;
}

void* TSharedLibrary::Symbol(const char* name) const { return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr; }

}  // namespace quillon::platform

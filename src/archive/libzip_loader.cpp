#include "archive/libzip_loader.h"

#include <dlfcn.h>

#include "support/errors.h"
#include "support/text.h"

namespace quillon {

namespace {

// RTLD_LOCAL keeps the library's symbols (and those of its dependencies) out
// of everything else's way.
void* Open(const char* soname, const char16_t* what) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    throw EAbException(std::u16string(u"Cannot load the ") + what + u" library: " +
                       FromUtf8(reason != nullptr ? reason : "?"));
  }
  return handle;
}

#define QUILLON_LIBRARY_RESOLVE(name)                                                        \
  library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));              \
  if (library.name == nullptr) throw EAbException(u"Cannot load the " + what + u" library: no " #name);

LibZip LoadLibZip() {
  // The soname the build was linked against.
  void* handle = Open("libzip.so." QUILLON_LIBZIP_SOVERSION, u"zip");
  const std::u16string what = u"zip";
  LibZip library;
  QUILLON_LIBZIP_FUNCTIONS(QUILLON_LIBRARY_RESOLVE)
  return library;  // the library stays loaded until the program ends
}

LibZ LoadZlib() {
  void* handle = Open("libz.so.1", u"zlib");
  const std::u16string what = u"zlib";
  LibZ library;
  QUILLON_ZLIB_FUNCTIONS(QUILLON_LIBRARY_RESOLVE)
  return library;
}

#undef QUILLON_LIBRARY_RESOLVE

}  // namespace

const LibZip& Zip() {
  static const LibZip zip = LoadLibZip();
  return zip;
}

const LibZ& Zlib() {
  static const LibZ zlib = LoadZlib();
  return zlib;
}

}  // namespace quillon

#include "archive/libzip_loader.h"

#include <dlfcn.h>

#include "support/errors.h"
#include "support/text.h"

namespace quillon {

namespace {

LibZip Load() {
  // The soname the build was linked against; RTLD_LOCAL keeps its symbols
  // (and those of its dependencies) out of everything else's way.
  void* handle = ::dlopen("libzip.so." QUILLON_LIBZIP_SOVERSION, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    throw EAbException(u"Cannot load the zip library: " + FromUtf8(reason != nullptr ? reason : "?"));
  }
  LibZip zip;
#define QUILLON_LIBZIP_RESOLVE(name)                                                         \
  zip.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                  \
  if (zip.name == nullptr) throw EAbException(u"Cannot load the zip library: no " #name);
  QUILLON_LIBZIP_FUNCTIONS(QUILLON_LIBZIP_RESOLVE)
#undef QUILLON_LIBZIP_RESOLVE
  return zip;  // the library stays loaded until the program ends
}

}  // namespace

const LibZip& Zip() {
  static const LibZip zip = Load();
  return zip;
}

}  // namespace quillon

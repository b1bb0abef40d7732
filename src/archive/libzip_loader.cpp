/*
 * Fills the LibZip and LibZ tables of function pointers once each, on the first call to Zip or
 * Zlib, and keeps them in function-local statics. In a static build each pointer is the address of
 * the linked function. Otherwise the shared library is opened by its soname and each listed
 * function is looked up by name; a missing one raises EAbException naming it.
 */
#include "archive/libzip_loader.h"

#include <string>

#include "support/errors.h"
#include "support/text.h"

#if !QUILLON_LIBZIP_STATIC
#include "platform/shared_library.h"
#endif

namespace quillon {

namespace {

#if QUILLON_LIBZIP_STATIC

// Linked into the program (the Windows build): nothing to load.
#define QUILLON_LIBRARY_TAKE(name) library.name = &::name;

LibZip LoadLibZip() {
  LibZip library;
  QUILLON_LIBZIP_FUNCTIONS(QUILLON_LIBRARY_TAKE)
  return library;
}

LibZ LoadZlib() {
  LibZ library;
  QUILLON_ZLIB_FUNCTIONS(QUILLON_LIBRARY_TAKE)
  return library;
}

#undef QUILLON_LIBRARY_TAKE

#else

// Raises EAbException with the loader's reason when the library cannot be opened.
platform::TSharedLibrary Open(const char* file_name, const char16_t* what) {
  platform::TSharedLibrary library;
  std::u16string reason;
  if (!library.Load(file_name, reason))
    throw EAbException(std::u16string(u"Cannot load the ") + what + u" library: " + reason);
  return library;
}

// Expects `library`, `handle` and `what` in scope, and stops at the first symbol not found.
#define QUILLON_LIBRARY_RESOLVE(name)                                                        \
  library.name = reinterpret_cast<decltype(&::name)>(handle.Symbol(#name));                 \
  if (library.name == nullptr) throw EAbException(u"Cannot load the " + what + u" library: no " #name);

LibZip LoadLibZip() {
  // The soname the build was linked against.
  const platform::TSharedLibrary handle = Open("libzip.so." QUILLON_LIBZIP_SOVERSION, u"zip");
  const std::u16string what = u"zip";
  LibZip library;
  QUILLON_LIBZIP_FUNCTIONS(QUILLON_LIBRARY_RESOLVE)
  return library;  // the library stays loaded until the program ends
}

LibZ LoadZlib() {
  const platform::TSharedLibrary handle = Open("libz.so.1", u"zlib");
  const std::u16string what = u"zlib";
  LibZ library;
  QUILLON_ZLIB_FUNCTIONS(QUILLON_LIBRARY_RESOLVE)
  return library;
}

#undef QUILLON_LIBRARY_RESOLVE

#endif

}  // namespace

// If loading raises, the static stays uninitialized, so the next call tries to load again.
const LibZip& Zip() {
  static const LibZip zip = LoadLibZip();
  return zip;
}

const LibZ& Zlib() {
  static const LibZ zlib = LoadZlib();
  return zlib;
}

}  // namespace quillon

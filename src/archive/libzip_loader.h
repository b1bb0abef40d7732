#pragma once
// libzip and zlib, loaded when the first archive is opened rather than when
// the program starts: libzip and the libraries it pulls in (a crypto library
// among them) cost milliseconds to load and relocate, which converting a
// single class file would otherwise pay without using them. zlib comes with
// libzip; the zip layer asks it only about deflate data that the fast
// inflater refused.

#include <zip.h>
#include <zlib.h>

namespace quillon {

#define QUILLON_LIBZIP_FUNCTIONS(X)                                                         \
  X(zip_discard) X(zip_error_code_system) X(zip_error_code_zip) X(zip_error_fini)          \
  X(zip_error_init) X(zip_error_strerror) X(zip_get_error) X(zip_get_name)                 \
  X(zip_get_num_entries) X(zip_open_from_source) X(zip_source_free)                        \
  X(zip_source_function_create) X(zip_stat_index) X(zip_stat_init)

#define QUILLON_ZLIB_FUNCTIONS(X) X(inflateInit2_) X(inflate) X(inflateEnd)

struct LibZip {
#define QUILLON_LIBRARY_POINTER(name) decltype(&::name) name = nullptr;
  QUILLON_LIBZIP_FUNCTIONS(QUILLON_LIBRARY_POINTER)
};

struct LibZ {
  QUILLON_ZLIB_FUNCTIONS(QUILLON_LIBRARY_POINTER)
#undef QUILLON_LIBRARY_POINTER
};

// The loaded libraries. Raise EAbException when they cannot be loaded.
const LibZip& Zip();
const LibZ& Zlib();

}  // namespace quillon

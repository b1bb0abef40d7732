# Cross-compiles for 64-bit Windows with Debian's mingw-w64.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
# Libraries come from the mingw sysroot (zlib) and from the prefix that
# scripts/build-windows.sh fills; QUILLON_WINDOWS_DEPS in the environment
# points elsewhere.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triple x86_64-w64-mingw32)
set(_mingw_sysroot /usr/${_mingw_triple})

# The unsuffixed names are alternatives that default to the win32 thread
# model, whose libstdc++ has no std::thread; the posix variant has it.
set(CMAKE_C_COMPILER ${_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw_triple}-windres)

if(DEFINED ENV{QUILLON_WINDOWS_DEPS})
  set(_quillon_windows_deps "$ENV{QUILLON_WINDOWS_DEPS}")
else()
  get_filename_component(_quillon_windows_deps "${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH ${_mingw_sysroot} ${_quillon_windows_deps})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only Windows libraries, never the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${_quillon_windows_deps}/lib/pkgconfig:${_mingw_sysroot}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

# One self-contained .exe: libgcc, libstdc++ and winpthread linked in, and
# -lz resolving to libz.a rather than the import library of zlib1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# FindZLIB would take that import library too, by its full path.
set(ZLIB_USE_STATIC_LIBS ON)

#!/usr/bin/env bash
# Cross-builds the Windows x86-64 build on Debian with mingw-w64: libzip,
# libdeflate and libmd from Debian's own source packages (Debian's patches
# applied), static, into build/windows/deps, with zlib from libz-mingw-w64-dev,
# then quillon.exe itself, one file that needs no DLL beyond the system's.
#   scripts/build-windows.sh                packages, sources, libraries, smoke test
#                                           under Wine, quillon.exe (build/windows/quillon/)
#   scripts/build-windows.sh --no-quillon   all that but quillon.exe
#   scripts/build-windows.sh --no-smoke     without the smoke test
# Runs again cheaply: a library is rebuilt only when its source version
# changes, quillon.exe only where its sources did. The path of quillon.exe
# is the last line on standard output.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$root/build/windows
src=$out/src
deps=$out/deps
# Stamps live beside what they vouch for, so deleting a folder redoes its step.
fetched=$src/.fetched
built=$deps/.built
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
sysroot=/usr/$triple
# The posix thread model: the unsuffixed names default to win32, without std::thread.
cc=$triple-gcc-posix
cxx=$triple-g++-posix
jobs=${JOBS:-2}

want_quillon=1
want_smoke=1
for arg in "$@"; do
  case $arg in
    --quillon) want_quillon=1 ;;  # the default; kept for older callers
    --no-quillon) want_quillon=0 ;;
    --no-smoke) want_smoke=0 ;;
    *) echo "usage: $0 [--no-quillon] [--no-smoke]" >&2; exit 2 ;;
  esac
done

log() { echo "build-windows [${SECONDS}s]: $*" >&2; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# --- Host packages, only those missing -------------------------------------
install_packages() {
  local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  libz-mingw-w64-dev dpkg-dev make cmake ninja-build pkg-config wine wine64)
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
}

# --- deb-src entries for the archive the machine already uses --------------
libraries=(libzip libdeflate libmd)
declare -A versions

# The versions apt-get source would fetch, e.g. versions[libzip]=1.7.3-1;
# fails while apt knows no source package of one of them.
read_versions() {
  local uris name
  uris=$(apt-get source --print-uris "${libraries[@]}" 2>/dev/null) || return 1
  for name in "${libraries[@]}"; do
    versions[$name]=$(sed -n "s/^'[^']*' ${name}_\(.*\)\.dsc .*/\1/p" <<<"$uris" | sed -n 1p)
    [ -n "${versions[$name]}" ] || return 1
  done
}

ensure_deb_src() {
  read_versions && return
  local targets
  # shellcheck disable=SC2016 # apt's own placeholder, not the shell's
  targets=$(apt-get indextargets --format '$(CREATED_BY)')
  if ! grep -qx Sources <<<"$targets"; then
    # Same URIs, suites, components and key as the binary entries.
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      log "adding /etc/apt/sources.list.d/debian-src.sources"
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      log "adding /etc/apt/sources.list.d/debian-src.list"
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
  fi
  log "apt-get update"
  "${sudo_cmd[@]}" apt-get update -qq
  read_versions || { log "apt knows no source package of ${libraries[*]}"; exit 1; }
}

# Fetches and unpacks (patches applied) source package $1 at version $2 into
# $src; prints the unpacked folder.
fetch_source() {
  local name=$1 version=$2 upstream
  upstream=${version#*:}
  upstream=${upstream%-*}
  local dir=$src/$name-$upstream
  if [ "$(cat "$fetched/$name" 2>/dev/null)" != "$version" ]; then
    log "fetching source package $name $version"
    rm -rf "$dir"
    mkdir -p "$fetched"
    (cd "$src" && apt-get source -qq "$name=$version" >&2)
    echo "$version" > "$fetched/$name"
  fi
  echo "$dir"
}

# Runs build_$1 unless the library was built from the same source version.
build_library() {
  local name=$1 version=${versions[$1]} dir
  if [ "$(cat "$built/$name" 2>/dev/null)" = "$version" ]; then
    log "$name $version: already built"
    return
  fi
  dir=$(fetch_source "$name" "$version")
  log "building $name $version"
  rm -rf "$out/build/$name"
  mkdir -p "$out/build/$name" "$built"
  "build_$name" "$dir" "$out/build/$name"
  echo "$version" > "$built/$name"
}

# --- The libraries ---------------------------------------------------------
build_libzip() {
  local dir=$1 build=$2
  # Every optional codec and crypto backend off: the AES of encrypted archives
  # goes, and with it bcrypt. zip_random_win32 still needs advapi32.
  cmake -S "$dir" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DZLIB_INCLUDE_DIR="$sysroot/include" -DZLIB_LIBRARY="$sysroot/lib/libz.a" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

build_libdeflate() {
  local dir=$1
  # This version has only its Makefile. It names the mingw static library
  # libdeflatestatic.lib, which -ldeflate does not find, and derives ar from
  # CC, which fails for the -posix name: so the archive alone is built and
  # installed by hand, as libdeflate.a.
  make -C "$dir" clean >/dev/null
  make -C "$dir" -j "$jobs" CC="$cc" AR="$triple-ar" DISABLE_SHARED=1 libdeflatestatic.lib >/dev/null
  install -d "$deps/include" "$deps/lib/pkgconfig"
  install -m644 "$dir/libdeflatestatic.lib" "$deps/lib/libdeflate.a"
  install -m644 "$dir/libdeflate.h" "$deps/include/"
  sed -e "s|@PREFIX@|$deps|" -e "s|@LIBDIR@|$deps/lib|" -e "s|@INCDIR@|$deps/include|" \
      -e "s|@VERSION@|$(sed -n 's/#define LIBDEFLATE_VERSION_STRING.*"\(.*\)"/\1/p' "$dir/libdeflate.h")|" \
      "$dir/libdeflate.pc.in" > "$deps/lib/pkgconfig/libdeflate.pc"
}

build_libmd() {
  local dir=$1 build=$2
  (cd "$build" &&
   "$dir/configure" --host=$triple CC="$cc" --prefix="$deps" \
     --enable-static --disable-shared >/dev/null &&
   make -j "$jobs" -C src >/dev/null &&
   make -C include install >/dev/null &&
   make -C src install >/dev/null)
  rm -f "$deps/lib/libmd.la"
}

# --- Smoke test under Wine -------------------------------------------------
smoke_test() {
  local smoke=$out/smoke exe=$out/smoke/windows-smoke.exe jar=$root/examples/example.jar
  mkdir -p "$smoke"
  local pc_path=$deps/lib/pkgconfig:$sysroot/lib/pkgconfig
  if [ ! -e "$exe" ] || [ "$root/scripts/windows-smoke.cpp" -nt "$exe" ] ||
     [ -n "$(find "$deps/lib" -name '*.a' -newer "$exe")" ]; then
    log "building the smoke test"
    # shellcheck disable=SC2046 # pkg-config's flags are meant to split
    "$cxx" -std=c++20 -municode -static -O2 -Wall -Wextra -o "$exe" "$root/scripts/windows-smoke.cpp" \
      $(PKG_CONFIG_LIBDIR=$pc_path pkg-config --static --cflags --libs libzip libdeflate libmd zlib)
    "$triple-strip" -o "$smoke/windows-smoke-stripped.exe" "$exe"
  fi
  local key
  key=$(cat "$exe" "$jar" | sha256sum | cut -d' ' -f1)
  if [ "$(cat "$smoke/passed" 2>/dev/null)" = "$key" ]; then
    log "smoke test: passed before"
    return
  fi
  log "smoke test: $(stat -c %s "$exe") bytes, $(stat -c %s "$smoke/windows-smoke-stripped.exe") stripped; DLLs:" \
      "$("$triple-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
  export WINEPREFIX=$out/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A wineserver of its own, not holding the script's standard streams open
  # (a reader of a pipe from this script would wait for it); it leaves 5 s
  # after the last program.
  mkdir -p "$WINEPREFIX"
  wineserver -p5 </dev/null >/dev/null 2>&1
  local status=0
  # Z: is the root of the Unix file system in a new prefix. Wine's own
  # messages (setting up a new prefix) go to wine.log.
  wine "$exe" "Z:${jar//\//\\}" > "$smoke/output.txt" 2> "$smoke/wine.log" || status=$?
  tr -d '\r' < "$smoke/output.txt"
  if [ "$status" -ne 0 ]; then
    cat "$smoke/wine.log" >&2
    log "smoke test FAILED (exit status $status)"
    exit 1
  fi
  # The listing against one made by an independent reader, where there is one.
  if command -v python3 >/dev/null; then
    python3 - "$jar" > "$smoke/expected-entries.txt" <<'EOF_PY'
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    print(f"entry {i.filename} {i.compress_size} -> {i.file_size} method {i.compress_type}")
EOF_PY
    if ! tr -d '\r' < "$smoke/output.txt" | grep '^entry ' | diff "$smoke/expected-entries.txt" - >&2; then
      log "smoke test FAILED: the entries differ from Python's zipfile"
      exit 1
    fi
  fi
  echo "$key" > "$smoke/passed"
}

# --- Last step: the project itself -----------------------------------------
build_quillon() {
  local build=$out/quillon exe=$out/quillon/quillon.exe
  log "building quillon.exe"
  # The toolchain file points pkg-config and CMake at the libraries above;
  # jemalloc and the tests are off for Windows builds (CMakeLists.txt).
  if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$build" --target quillon -j "$jobs" >&2
  log "quillon.exe: $(stat -c %s "$exe") bytes; DLLs:" \
      "$("$triple-objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '\n' ' ')"
  echo "$exe"
}

install_packages
ensure_deb_src
for library in "${libraries[@]}"; do build_library "$library"; done
[ "$want_smoke" -eq 0 ] || smoke_test
[ "$want_quillon" -eq 0 ] || build_quillon

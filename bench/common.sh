# shellcheck shell=bash
# Shared by bench/run.sh and bench/profile.sh (sourced, not run).
# Sets root, bench_dir and java_base_jar, and provides:
#   bench_setup             installs the Debian packages (scripts/setup.sh)
#   bench_build DIR FLAGS   configures a Release build in DIR with the given
#                           CMAKE_CXX_FLAGS_RELEASE and builds quillon, the
#                           do-nothing program (bench/do_nothing.cpp), the
#                           floor of saving units (bench/save_floor.cpp) and
#                           the probe of a first touch of a page
#                           (bench/page_touch.cpp) there
#   bench_java_base_jar     makes the archive of java.base once (cached)
#   bench_jdk_jar           makes the archive of several JDK modules once (cached)

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench_dir="$root/build/bench"
java_base_jar="$bench_dir/java_base.jar"
jdk_jar="$bench_dir/jdk_modules.jar"
# The modules of the larger archive: 12,593 classes, 69 MB of class data.
jdk_modules=(java.base java.xml jdk.compiler java.sql java.logging java.net.http jdk.localedata)
jdk_home="${BENCH_JDK:-/usr/lib/jvm/java-17-openjdk-amd64}"

bench_setup() {
  bash "$root/scripts/setup.sh" --test
}

bench_build() {
  local dir="$1" flags="$2"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF \
        "-DCMAKE_CXX_FLAGS_RELEASE=$flags" >/dev/null
  # Two cores are shared with other work on the machine: never more than two jobs.
  cmake --build "$dir" --target quillon quillon_do_nothing quillon_save_floor quillon_page_touch -j 2 >/dev/null
}

# All classes of java.base, packed into a JAR. Made once and kept in
# build/bench/ between runs; delete the file to make it again.
bench_java_base_jar() {
  mkdir -p "$bench_dir"
  if [ -f "$root/scripts/make_java_base_jar.sh" ]; then
    # Its note goes with the other progress lines, not into the figures.
    JAVA_BASE_JMOD="$jdk_home/jmods/java.base.jmod" \
      bash "$root/scripts/make_java_base_jar.sh" "$java_base_jar" >&2
    return
  fi
  [ -f "$java_base_jar" ] && return
  local jmod="$jdk_home/jmods/java.base.jmod"
  if [ ! -f "$jmod" ]; then
    echo "bench: $jmod not found (set BENCH_JDK to a JDK with jmods/)" >&2
    exit 1
  fi
  echo "bench: packing the classes of $jmod into $java_base_jar" >&2
  local tmp
  tmp="$(mktemp -d "$bench_dir/jmod.XXXXXX")"
  "$jdk_home/bin/jmod" extract --dir "$tmp/x" "$jmod"
  # The classes/ tree as it is (classes and the module's few resources),
  # deflated at zip's default level; no folder entries, no extra fields.
  # The same archive as scripts/make_java_base_jar.sh makes.
  (cd "$tmp/x/classes" && zip -q -r -X -D "$tmp/java_base.jar" .)
  mv "$tmp/java_base.jar" "$java_base_jar"
  rm -rf "$tmp"
}

bench_jdk_jar() {
  mkdir -p "$bench_dir"
  JDK_HOME="$jdk_home" bash "$root/scripts/make_jdk_jar.sh" "$jdk_jar" "${jdk_modules[@]}"
}

#!/usr/bin/env bash
# The corpus run: every class of every module in a JDK's jmods/ converted by
# the sanitizer build (ASan + UBSan, leaks checked), one archive-mode run per
# module. Fails unless every run ends with status 0 and no sanitizer report,
# and every class yields its unit. Prints per module and in total: classes,
# units, wall time and peak resident memory.
#
#   scripts/jdk_corpus.sh [JDK folder] [module...]
#     JDK folder  default /usr/lib/jvm/java-17-openjdk-amd64 (class files of
#                 version 61); the Debian package openjdk-17-jdk-headless has jmods/
#     module      only these modules (e.g. java.base), default all
#
# Takes 3 to 6 minutes on two shared cores for JDK 17's 70 modules and 26,569
# classes, half of it unpacking the jmods; not part of every CI run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jdk="${1:-/usr/lib/jvm/java-17-openjdk-amd64}"
shift || true
[ -d "$jdk/jmods" ] || { echo "jdk_corpus.sh: no jmods/ in $jdk" >&2; exit 64; }
for tool in zip /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "jdk_corpus.sh: needs $tool (Debian packages zip, time)" >&2; exit 64; }
done

jobs="${JOBS:-$(nproc)}"
cmake --preset asan -S "$root" >/dev/null
cmake --build "$root/build-asan" -j "$jobs" --target quillon >/dev/null
quillon="$root/build-asan/quillon"

work="$(mktemp -d /tmp/quillon-jdk-corpus-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"

if [ $# -gt 0 ]; then
  modules=("$@")
else
  modules=()
  for f in "$jdk"/jmods/*.jmod; do modules+=("$(basename "$f" .jmod)"); done
fi

total_classes=0 total_units=0 peak_kib=0 largest=0 failures=0
start=$SECONDS
convert_seconds=0
for module in "${modules[@]}"; do
  dir="$work/$module"
  mkdir -p "$dir"
  "$jdk/bin/jmod" extract --dir "$dir/x" "$jdk/jmods/$module.jmod"
  if [ ! -d "$dir/x/classes" ]; then rm -rf "$dir"; continue; fi
  # The classes as a JAR, which is what archive mode reads.
  (cd "$dir/x/classes" && zip -q -r -D "$dir/m.jar" .)
  # The unit each class must yield: its path with "/" as "." and "$" as "_";
  # module and package descriptors yield none.
  (cd "$dir/x/classes" && find . -name '*.class' ! -name module-info.class ! -name package-info.class | sed -e 's|^\./||' -e 's|\.class$||' -e 's|/|.|g' -e 's|\$|_|g' |
     LC_ALL=C sort -u) >"$dir/expected"
  classes="$(cd "$dir/x/classes" && find . -name '*.class' | wc -l)"
  rm -rf "$dir/x"

  status=0
  t0=$SECONDS
  (cd "$dir" && /usr/bin/time -o "$dir/usage" -f '%M %e' "$quillon" m.jar out >/dev/null 2>"$dir/err") || status=$?
  convert_seconds=$((convert_seconds + SECONDS - t0))
  read -r kib seconds <"$dir/usage" || { kib=0; seconds=?; }
  (cd "$dir/out" 2>/dev/null && ls | sed -n 's|\.pas$||p' | LC_ALL=C sort -u) >"$dir/units" || true
  units="$(wc -l <"$dir/units")"
  biggest="$(find "$dir/out" -name '*.pas' -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)"
  biggest="${biggest:-0}"
  missing="$(LC_ALL=C comm -23 "$dir/expected" "$dir/units" | wc -l)"

  printf '%-28s %6d classes %6d units %8ss peak %5d MiB, largest unit %8d bytes\n' \
    "$module" "$classes" "$units" "$seconds" $((kib / 1024)) "$biggest"
  if [ "$status" -ne 0 ] || [ -s "$dir/err" ] || [ "$missing" -ne 0 ]; then
    failures=$((failures + 1))
    echo "jdk_corpus.sh: $module FAILED: exit status $status, $missing classes without a unit" >&2
    LC_ALL=C comm -23 "$dir/expected" "$dir/units" | head -n 10 >&2
    head -n 40 "$dir/err" >&2
  fi
  total_classes=$((total_classes + classes))
  total_units=$((total_units + units))
  [ "$kib" -gt "$peak_kib" ] && peak_kib=$kib
  [ "$biggest" -gt "$largest" ] && largest=$biggest
  rm -rf "$dir"
done

elapsed=$((SECONDS - start))
echo "jdk_corpus.sh: ${#modules[@]} modules, $total_classes classes, $total_units units," \
     "${elapsed}s in all (${convert_seconds}s converting), peak $((peak_kib / 1024)) MiB," \
     "largest unit $largest bytes, $failures failed"
[ "$failures" -eq 0 ]

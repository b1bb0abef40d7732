#!/usr/bin/env bash
# Runs quillon under callgrind on the first PROFILE_CLASSES (default 500)
# classes of java.base and prints the top functions by inclusive and by self
# instruction count, so that the hot spots can be found.
#   bench/profile.sh                          top 20 of each
#   PROFILE_TOP=40 PROFILE_CLASSES=1000 bench/profile.sh
# It profiles the benchmark's own binary (build/bench, -O2, symbols kept, no
# line tables): costs of inlined code count for the function they were
# inlined into, one line per function. The raw profile stays in
# build/bench/callgrind.out for callgrind_annotate or kcachegrind.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

classes="${PROFILE_CLASSES:-500}"
top="${PROFILE_TOP:-20}"
flags="-O2 -DNDEBUG"

for tool in valgrind callgrind_annotate; do
  if ! command -v "$tool" >/dev/null; then
    echo "profile: $tool not found (Debian package valgrind)" >&2
    exit 1
  fi
done

bench_setup
echo "profile: building quillon in $bench_dir ($flags)" >&2
bench_build "$bench_dir" "$flags"
bench_java_base_jar

small="$bench_dir/java_base_first$classes.jar"
if [ ! -f "$small" ] || [ "$small" -ot "$java_base_jar" ]; then
  python3 "$root/bench/small_jar.py" "$java_base_jar" "$classes" "$small"
fi

out="$bench_dir/callgrind.out"
scratch="$(mktemp -d "$bench_dir/profile-units.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
echo "profile: callgrind on $small" >&2
status=0
valgrind --tool=callgrind --callgrind-out-file="$out" "$bench_dir/quillon" "$small" "$scratch" \
  >/dev/null 2>"$bench_dir/valgrind.log" || status=$?
# 2: some entries were skipped (listed in the log); the profile still holds.
if [ "$status" -ne 0 ] && [ "$status" -ne 2 ]; then
  echo "profile: quillon under valgrind ended with status $status; see $bench_dir/valgrind.log" >&2
  exit 1
fi

# callgrind_annotate prints one line per function: "count (percent)  file:function [object]".
# Keep the totals and the top lines; leave out the start-up frames above main,
# shorten the string types and the object paths.
annotate() {
  callgrind_annotate "$@" "$out" 2>/dev/null | python3 -c '
import re, sys
top = int(sys.argv[1])
u16 = "std::__cxx11::basic_string<char16_t, std::char_traits<char16_t>, std::allocator<char16_t> >"
u8 = "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"
sv16 = "std::basic_string_view<char16_t, std::char_traits<char16_t> >"
n = 0
for line in sys.stdin:
    line = line.rstrip("\n")
    if "PROGRAM TOTALS" in line:
        print(line)
        continue
    if not re.match(r"^ *[0-9,]+ \([ 0-9.]+%\) ", line):
        continue
    if "(below main)" in line or "__libc_start" in line or "ld-linux" in line:
        continue
    line = line.replace(u16, "std::u16string").replace(u8, "std::string").replace(sv16, "std::u16string_view")
    line = line.replace("???:", "")
    line = re.sub(r"\[(/[^\]]*/)([^/\]]+)\]$", r"[\2]", line)
    print(line)
    n += 1
    if n >= top:
        break
' "$top"
}
echo "== first $classes classes of java.base: top $top functions by inclusive instruction count"
annotate --inclusive=yes
echo
echo "== top $top functions by self (exclusive) instruction count"
annotate --inclusive=no

#!/usr/bin/env bash
# Converts every class of the JDK's java.base module in one run and checks the
# result: exit status 0, nothing on standard error, and exactly one unit per
# distinct unit name of the archive's class entries. Prints the number of
# classes, the seconds taken and the peak memory.
#   scripts/convert_java_base.sh [QUILLON] [JAR]
# QUILLON defaults to build/release/quillon (built when missing), JAR to
# build/java.base.jar (made by scripts/make_java_base_jar.sh when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
quillon="${1:-$root/build/release/quillon}"
jar="${2:-$root/build/java.base.jar}"

if [ ! -x "$quillon" ]; then
  cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
  cmake --build "$root/build/release" --target quillon >/dev/null
  quillon="$root/build/release/quillon"
fi
bash "$root/scripts/make_java_base_jar.sh" "$jar"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
units="$scratch/units"

# Runs the converter and leaves "<seconds> <peak KiB>" in $scratch/usage.
if [ -x /usr/bin/time ]; then
  status=0
  /usr/bin/time -f '%e %M' -o "$scratch/usage" \
    "$quillon" "$jar" "$units" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
else
  # No time(1): the same two figures from getrusage of the child.
  status=0
  python3 - "$scratch/usage" "$quillon" "$jar" "$units" >"$scratch/stdout" 2>"$scratch/stderr" <<'PY' || status=$?
import resource, subprocess, sys, time
start = time.monotonic()
code = subprocess.call(sys.argv[2:])
seconds = time.monotonic() - start
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
open(sys.argv[1], "w").write("%.2f %d\n" % (seconds, peak))
sys.exit(code)
PY
fi
read -r seconds peak_kib <"$scratch/usage"

# The unit of a class is named after the class's internal name, "/" turned
# into "." and "$" into "_". In a well-formed JAR that name is the entry's
# path without ".class", so the expected units follow from the entry names.
# module-info.class and package-info.class are listed but yield no unit. Two
# entries whose names map to the same unit name (a/B$C and a/B_C) share one
# unit file, which is why distinct names are counted, not entries.
unzip -Z1 "$jar" | grep '\.class$' | grep -v '/$' >"$scratch/entries"
grep -v -e '^module-info\.class$' -e '/module-info\.class$' -e '^package-info\.class$' -e '/package-info\.class$' \
  "$scratch/entries" | sed -e 's/\.class$//' -e 's|/|.|g' -e 's/\$/_/g' | LC_ALL=C sort -u >"$scratch/expected"
entries=$(wc -l <"$scratch/entries")
expected=$(wc -l <"$scratch/expected")
if [ -d "$units" ]; then
  (cd "$units" && find . -mindepth 1 -printf '%P\n') | LC_ALL=C sort >"$scratch/files"
else
  : >"$scratch/files"
fi
sed -n 's/\.pas$//p' "$scratch/files" >"$scratch/written"
written=$(wc -l <"$scratch/written")
listed=$(grep -c '^Magic: CAFEBABE$' "$scratch/stdout" || true)

failed=0
check() { # check <condition text> <ok 0/1>
  if [ "$2" -eq 0 ]; then echo "FAIL: $1"; failed=1; else echo "ok:   $1"; fi
}
check "exit status 0 (was $status)" "$([ "$status" -eq 0 ] && echo 1 || echo 0)"
check "nothing on standard error ($(wc -l <"$scratch/stderr") lines)" "$([ ! -s "$scratch/stderr" ] && echo 1 || echo 0)"
check "one listing per class entry ($listed of $entries)" "$([ "$listed" -eq "$entries" ] && echo 1 || echo 0)"
check "one unit per distinct unit name ($written written, $expected expected)" \
  "$(cmp -s "$scratch/written" "$scratch/expected" && echo 1 || echo 0)"
check "nothing but units in the output folder" \
  "$([ "$(wc -l <"$scratch/files")" -eq "$written" ] && echo 1 || echo 0)"
if [ "$failed" -ne 0 ]; then
  head -n 5 "$scratch/stderr" | sed 's/^/  stderr: /'
  diff "$scratch/expected" "$scratch/written" | head -n 10 | sed 's/^/  diff: /' || true
fi

echo "classes: $entries class entries, $expected distinct unit names, $written units written"
echo "seconds: $seconds"
echo "peak memory: $((peak_kib / 1024)) MiB ($peak_kib KiB)"
exit "$failed"

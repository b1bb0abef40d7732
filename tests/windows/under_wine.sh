#!/usr/bin/env bash
# shellcheck disable=SC2015,SC2012 # "check && check || fail" fails when any check does not hold; ls lists unit names
# The Windows build (quillon.exe, cross-built by scripts/build-windows.sh) run
# under Wine, beside the Linux build:
#   tests/windows/under_wine.sh LINUX_QUILLON [QUILLON_EXE]
# - the platform floor's path rules and file calls (platform_check.cpp);
# - the command line: usage line, --help, --version, a bad option, a missing
#   input, a folder and a device as input, an archive into a new folder and
#   again over its units, -q, -j 1 and -j 2;
# - the same listing (byte for byte), standard error, exit status and units
#   (time stamps and GUIDs masked) as the Linux build, on examples/example.jar,
#   each javac fixture as a class file, a sample of java.base and one --unit
#   of a library;
# - paths: letters outside ASCII, "/" and "\", a drive letter, an output
#   folder deeper than 260 characters, trailing dots and spaces;
# - the rules of Windows's file systems: letter case, device names;
# - Ctrl-C: the temporary files of the saves in flight are removed;
# - no heap corruption on a run with two threads (Wine's heap checks).
# Without QUILLON_EXE it is built first (scripts/build-windows.sh). Exit
# status 77 (skipped) where Wine or the cross compiler is missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux=$(realpath "$1")
log() { echo "under_wine [${SECONDS}s]: $*" >&2; }

if ! command -v wine >/dev/null; then
  echo "under_wine: no Wine here (scripts/build-windows.sh installs it); skipped" >&2
  exit 77
fi
if [ $# -ge 2 ]; then
  exe=$(realpath "$2")
else
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    echo "under_wine: no mingw-w64 here (scripts/build-windows.sh installs it); skipped" >&2
    exit 77
  fi
  bash "$root/scripts/build-windows.sh" --no-smoke >"$root/build/windows-build.out"
  exe=$(tail -n 1 "$root/build/windows-build.out")
fi

# A prefix of its own, kept between runs (a new one takes some 10 s), and a
# scratch folder made anew.
export WINEPREFIX=$root/build/windows/wine-tests
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Arguments pass from Linux to Windows as UTF-8; both builds then use "." as
# the decimal separator.
export LC_ALL=C.UTF-8
work=$root/build/windows/under-wine
rm -rf "$work"
mkdir -p "$work/in" "$WINEPREFIX"
# A wineserver that outlives each program, so that starting one costs a
# tenth of a second, not three; its standard streams are not ours (a reader
# of this script's output would wait for it). Ended with the script.
# (One left from elsewhere may have other streams or a shorter life: ended
# first.)
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -p60 </dev/null >/dev/null 2>&1
trap 'wineserver -k </dev/null >/dev/null 2>&1 || true' EXIT
# The first start of a new prefix sets it up, with messages of its own.
wine "$exe" --version >/dev/null 2>&1 || true
log "quillon.exe: $exe"

failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# The Windows name of a Linux path (Wine's drive Z: is the root).
windows_path() { local path; path=$(realpath -m "$1"); echo "Z:${path//\//\\}"; }

# run_in DIR PROGRAM ARGS...: runs in DIR/out, streams and status beside it.
run_in() {
  local dir=$1 program=$2
  shift 2
  mkdir -p "$dir/out"
  local status=0
  if [ "$program" = windows ]; then
    (cd "$dir/out" && wine "$exe" "$@" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  else
    (cd "$dir/out" && "$linux" "$@" >"$dir/stdout" 2>"$dir/stderr") || status=$?
  fi
  echo "$status" >"$dir/status"
}

# What differs from run to run, as scripts/compare_outputs.sh masks it.
mask_units() {
  find "$1" -type f -name '*.pas' -print0 |
    xargs -0 -r perl -pi -e 's/[0-9]{8} - [0-9]{6}/STAMP/; s/\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}/GUID/g'
}
mask_stderr() { perl -pi -e 's/, [0-9]+\.[0-9]+ s$/, T s/' "$1"; }

# compare LABEL [--setup COMMAND] ARGS...: both builds on the same command
# line, in folders of the same shape; listing, standard error, status and
# units must be the same.
compare() {
  local label=$1
  shift
  local setup=
  if [ "${1:-}" = --setup ]; then setup=$2; shift 2; fi
  rm -rf "$work/l" "$work/w"
  mkdir -p "$work/l/out" "$work/w/out"
  if [ -n "$setup" ]; then (cd "$work/l/out" && eval "$setup"); (cd "$work/w/out" && eval "$setup"); fi
  run_in "$work/l" linux "$@"
  run_in "$work/w" windows "$@"
  for side in l w; do
    mask_units "$work/$side/out"
    mask_stderr "$work/$side/stderr"
  done
  if ! diff -r "$work/l" "$work/w" >"$work/diff" 2>&1; then
    fail "$label differs from the Linux build:"
    head -20 "$work/diff" >&2
  fi
  compared=$((compared + 1))
}
compared=0

# --- Inputs ------------------------------------------------------------------
cp "$root/examples/example.jar" "$work/in/example.jar"
# A sample of java.base: its first classes, in directory order.
jmod=${JAVA_BASE_JMOD:-/usr/lib/jvm/java-17-openjdk-amd64/jmods/java.base.jmod}
python3 - "$jmod" "$work/in/java_base_sample.jar" <<'EOF_PY'
import sys, zipfile
# A jmod is a zip archive behind a 4-byte header, which zipfile reads past.
module = zipfile.ZipFile(sys.argv[1])
classes = [i for i in module.infolist() if i.filename.startswith("classes/") and i.filename.endswith(".class")]
with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as sample:
    for info in classes[:400]:
        sample.writestr(info.filename[len("classes/"):], module.read(info))
EOF_PY
# Minimal classes of chosen names: p/a and p/A (obfuscated archives have
# such), and packages named after Windows's devices.
python3 - "$work/in" <<'EOF_PY'
import struct, sys, zipfile
def minimal_class(name):
    def utf8(text):
        data = text.encode()
        return b"\x01" + struct.pack(">H", len(data)) + data
    pool = [utf8(name), b"\x07\x00\x01", utf8("java/lang/Object"), b"\x07\x00\x03"]
    return (b"\xca\xfe\xba\xbe" + struct.pack(">HHH", 0, 52, len(pool) + 1) + b"".join(pool) +
            struct.pack(">HHHHHHH", 0x21, 2, 4, 0, 0, 0, 0))
for archive, names in (("letter_case.jar", ["p/a", "p/A", "p/b"]),
                       ("devices.jar", ["aux/Foo", "ok/Bar", "Con/X", "com1/Y"])):
    with zipfile.ZipFile(f"{sys.argv[1]}/{archive}", "w") as out:
        for name in names:
            out.writestr(name + ".class", minimal_class(name))
EOF_PY

# --- The platform floor's own checks (tests/windows/platform_check.cpp) ----------
build=$(dirname "$exe")
if [ -f "$build/build.ninja" ]; then
  log "platform checks"
  cmake --build "$build" --target quillon_platform_check >/dev/null
  mkdir -p "$work/p"
  (cd "$work/p" && wine "$build/quillon_platform_check.exe" >"$work/p/stdout" 2>&1) ||
    { fail "platform checks:"; cat "$work/p/stdout" >&2; }
else
  log "no build folder beside $exe: platform checks left out"
fi

# --- The command line ---------------------------------------------------------
log "command line"
compare "no arguments (usage line)"
compare "--help" --help
compare "--version" --version
compare "a bad option" --bogus ../../in/example.jar
compare "-q" -q ../../in/example.jar units
compare "-j 1" -v -j 1 ../../in/example.jar units
compare "-j 2" -v -j 2 ../../in/example.jar units

# A missing input, a folder and a device: the error line with the system's
# words, exit status 1.
rm -rf "$work/x"
run_in "$work/x" windows missing.jar units
grep -qxE '!Error: EFOpenError: Datei Z:\\.*\\out\\missing\.jar kann nicht geöffnet werden\. .+' "$work/x/stdout" &&
  [ "$(cat "$work/x/status")" = 1 ] && cmp -s "$work/x/stdout" "$work/x/stderr" ||
  fail "a missing input: $(cat "$work/x/status") $(cat "$work/x/stdout")"
[ ! -e "$work/x/out/units" ] || fail "a missing input left its output folder"
# Standard error sent where standard output goes (2>&1, into a file): the
# line once, as on Linux. (Wine makes a pipe's two ends apart objects, which
# no call can tell for one: not tried.)
(cd "$work/x/out" && wine "$exe" missing.jar units >"$work/x/both" 2>&1) || true
[ "$(grep -c '^!Error: ' "$work/x/both")" = 1 ] || fail "2>&1 into a file: $(cat "$work/x/both")"
mkdir -p "$work/x/out/folder.jar"
run_in "$work/x" windows folder.jar units
grep -qxE '!Error: EFOpenError: Datei Z:\\.*\\folder\.jar kann nicht geöffnet werden\. .+' "$work/x/stdout" &&
  [ "$(cat "$work/x/status")" = 1 ] || fail "a folder as input: $(cat "$work/x/status") $(cat "$work/x/stdout")"
# NUL is the null device however it is spelled: read to its end like a pipe,
# as /dev/null is on Linux.
run_in "$work/x" windows NUL
"$linux" /dev/null >"$work/x/linux-stdout" 2>/dev/null || true
diff <(sed 1,3d "$work/x/stdout") <(sed 1,3d "$work/x/linux-stdout") >/dev/null &&
  [ "$(cat "$work/x/status")" = 1 ] || fail "the null device as input: $(cat "$work/x/stdout")"

# Standard output closed, and a reader of the listing that goes away: the
# failure is told once with the system's words, exit status 1, and the units
# are written all the same.
rm -rf "$work/x"
mkdir -p "$work/x/out"
status=0
(cd "$work/x/out" && wine "$exe" ../../in/example.jar closed >&- 2>"$work/x/stderr") || status=$?
[ "$status" = 1 ] && grep -qxE 'quillon: standard output: .+' "$work/x/stderr" &&
  [ "$(find "$work/x/out/closed" -name '*.pas' | wc -l)" = 4 ] || fail "standard output closed: $status $(cat "$work/x/stderr")"
set +e
(cd "$work/x/out" && wine "$exe" ../../in/java_base_sample.jar gone 2>"$work/x/stderr" | head -c 100 >/dev/null
 echo "${PIPESTATUS[0]}" >"$work/x/status")
set -e
[ "$(cat "$work/x/status")" = 1 ] && grep -qxE 'quillon: standard output: .+' "$work/x/stderr" &&
  [ "$(find "$work/x/out/gone" -name '*.pas' | wc -l)" = 400 ] ||
  fail "the listing's reader gone: $(cat "$work/x/status") $(cat "$work/x/stderr")"

# An archive into a new folder, then again over its units.
rm -rf "$work/x"
run_in "$work/x" windows -q ../../in/example.jar 'new/sub\units'
units=$(find "$work/x/out/new/sub/units" -name '*.pas' | wc -l)
[ "$(cat "$work/x/status")" = 0 ] && [ "$units" = 4 ] || fail "into a new folder: status $(cat "$work/x/status"), $units units"
first=$(find "$work/x/out/new/sub/units" -name '*.pas' | sort | head -n 1)
cp "$first" "$work/first-run.pas"
echo "changed" >"$first"
run_in "$work/x" windows -q ../../in/example.jar 'new/sub\units'
[ "$(cat "$work/x/status")" = 0 ] || fail "over its units: status $(cat "$work/x/status")"
mask_units "$first"
mask_units "$work/first-run.pas"
cmp -s "$first" "$work/first-run.pas" || fail "a unit was not replaced by the second run"
[ -z "$(find "$work/x/out" -name '.quillon-*')" ] || fail "temporary files left: $(find "$work/x/out" -name '.quillon-*')"

# --- Side by side with the Linux build ----------------------------------------
log "example.jar, java.base sample, javac fixtures, a library"
compare "example.jar --unit" -v --unit Lib ../../in/example.jar units
compare "java.base sample -j 1" -v -j 1 ../../in/java_base_sample.jar units
compare "java.base sample -j 2" -v -j 2 ../../in/java_base_sample.jar units
compare "java.base sample --unit" -v -j 2 --unit Base ../../in/java_base_sample.jar units
while IFS= read -r class; do
  name=$(basename "$class")
  compare "fixture ${class#"$root/"}" --setup "cp '$class' ." "$name"
done < <(find "$root/tests/fixtures/classes" -name '*.class' | sort)
mkdir -p "$work/in/each"
cp "$work/in/example.jar" "$work/in/java_base_sample.jar" "$work/in/each/"
compare "--each of a folder" -v --each ../../in/each units
library=
for candidate in /usr/share/java/commons-lang3.jar /usr/share/java/guava.jar; do
  [ -f "$candidate" ] && { library=$candidate; break; }
done
if [ -n "$library" ]; then
  cp "$library" "$work/in/library.jar"
  compare "--unit of $(basename "$library")" -v --unit Library ../../in/library.jar units
else
  log "no commons-lang3 or guava in /usr/share/java (scripts/setup.sh --test installs them): left out"
fi

# --- Paths ----------------------------------------------------------------------
log "paths"
cp "$work/in/example.jar" "$work/in/Ausgabe-ü.jar"
# Letters outside ASCII in the input and the output folder; "/", then "\"
# (which only Windows takes), each as Linux with "/".
compare "non-ASCII names, slashes" -v ../../in/Ausgabe-ü.jar Ausgänge/Tür
[ -f "$work/w/out/Ausgänge/Tür/com.example.widgets.Widget.pas" ] || fail "no unit in Ausgänge/Tür"
rm -rf "$work/w"
run_in "$work/w" windows -v '..\..\in\Ausgabe-ü.jar' 'Ausgänge\Tür'
mask_units "$work/w/out"
mask_stderr "$work/w/stderr"
diff -r "$work/l" "$work/w" >"$work/diff" 2>&1 || { fail "non-ASCII names, backslashes:"; head -20 "$work/diff" >&2; }
# Spaces (the command line is one string on Windows, split by the program).
cp "$work/in/example.jar" "$work/in/with space.jar"
compare "spaces in names" -q '../../in/with space.jar' 'units with spaces'
# A drive letter, either slash.
rm -rf "$work/x"
mkdir -p "$work/x/out"
drive_input=$(windows_path "$work/in/Ausgabe-ü.jar")
drive_output=$(windows_path "$work/x/out/drive")
run_in "$work/x" windows -q "$drive_input" "${drive_output//\\//}"
[ "$(cat "$work/x/status")" = 0 ] && [ "$(find "$work/x/out/drive" -name '*.pas' | wc -l)" = 4 ] ||
  fail "drive-letter paths: status $(cat "$work/x/status")"
# Deeper than 260 characters, as Windows counts: "Z:\...\units\<unit>.pas".
deep=units/$(printf 'a-folder-with-a-longer-name-%02d/' $(seq 1 10))
compare "an output folder deeper than 260 characters" -q ../../in/example.jar "$deep"
longest=$(windows_path "$(find "$work/w/out/units" -name '*.pas' | head -n 1)")
[ "${#longest}" -gt 260 ] && [ "$(find "$work/w/out/units" -name '*.pas' | wc -l)" = 4 ] ||
  fail "deep output folder: ${#longest} characters"
# A trailing dot of the last part is dropped (out. is out); a part that ends
# in a space before a separator cannot be made the usual way: refused, and
# nothing is left behind.
rm -rf "$work/x"
run_in "$work/x" windows -q ../../in/example.jar 'dotted.'
[ "$(cat "$work/x/status")" = 0 ] && [ "$(find "$work/x/out/dotted" -name '*.pas' | wc -l)" = 4 ] ||
  fail "a trailing dot: status $(cat "$work/x/status"), $(ls "$work/x/out")"
run_in "$work/x" windows -q ../../in/example.jar 'spaced \units'
[ "$(cat "$work/x/status")" = 1 ] && [ "$(ls "$work/x/out")" = dotted ] ||
  fail "a trailing space: status $(cat "$work/x/status"), $(ls "$work/x/out")"

# --- Rules of Windows's file systems ------------------------------------------
log "letter case, device names"
# p/a and p/A: the later is skipped with a line that names the earlier; the
# listing is Linux's, where both are written.
rm -rf "$work/l" "$work/w"
run_in "$work/l" linux ../../in/letter_case.jar units
run_in "$work/w" windows ../../in/letter_case.jar units
units=$(cd "$work/w/out/units" && ls | tr '\n' ' ')
expected_line="quillon: skipped p/A.class: EFCreateError: Datei \"$(windows_path "$work/w/out/units/p.A.pas")\" kann nicht erstellt werden. Its name differs from that of p.a.pas, the unit of p/a.class, only in letter case, which the file system ignores"
[ "$(cat "$work/w/status")" = 2 ] && [ "$(cat "$work/w/stderr")" = "$expected_line" ] &&
  [ "$units" = "p.a.pas p.b.pas " ] && grep -q "'p/a'" "$work/w/out/units/p.a.pas" ||
  fail "letter case: status $(cat "$work/w/status"), units $units, $(cat "$work/w/stderr")"
cmp -s "$work/l/stdout" "$work/w/stdout" || fail "letter case: the listing differs from Linux's"
# Packages named after devices: skipped, saying why; the others written.
run_in "$work/w" windows -q ../../in/devices.jar devices
units=$(cd "$work/w/out/devices" && ls | tr '\n' ' ')
[ "$(cat "$work/w/status")" = 2 ] && [ "$units" = "ok.Bar.pas " ] &&
  grep -qx 'quillon: skipped aux/Foo.class: EFCreateError: Datei ".*\\devices\\aux.Foo.pas" kann nicht erstellt werden. AUX is the name of a device here, not of a file' "$work/w/stderr" &&
  grep -q '^quillon: skipped Con/X.class: .* CON is the name of a device' "$work/w/stderr" &&
  grep -q '^quillon: skipped com1/Y.class: .* COM1 is the name of a device' "$work/w/stderr" ||
  fail "device names: status $(cat "$work/w/status"), units $units, $(cat "$work/w/stderr")"
# Names on the command line that would give such a file: refused before
# anything is read or made.
for option in "--unit aux.Lib" "--unit Lib --uses Nul=x.jar" "--each --unit-prefix com1."; do
  rm -rf "$work/x"
  # shellcheck disable=SC2086 # the option's words are meant to split
  run_in "$work/x" windows $option ../../in/example.jar refused
  [ "$(cat "$work/x/status")" = 1 ] && [ ! -e "$work/x/out/refused" ] &&
    grep -q "no file of that unit name can be made here" "$work/x/stderr" ||
    fail "$option: status $(cat "$work/x/status"), $(cat "$work/x/stderr")"
done
cp "$work/in/example.jar" "$work/in/lpt1.jar"
run_in "$work/x" windows --each --unit-prefix '' ../../in/lpt1.jar refused
[ "$(cat "$work/x/status")" = 1 ] && grep -q "LPT1 is the name of a device" "$work/x/stderr" ||
  fail "--each of lpt1.jar: status $(cat "$work/x/status"), $(cat "$work/x/stderr")"

# --- Ctrl-C ---------------------------------------------------------------------
# Wine turns SIGINT into the console's Ctrl-C event. Units are written ahead
# by the workers, so that at any moment some temporary files exist; the
# handler removes them, and every unit left is whole.
log "Ctrl-C"
java_base=$root/build/java.base.jar
JAVA_BASE_JMOD=$jmod bash "$root/scripts/make_java_base_jar.sh" "$java_base" >/dev/null
for attempt in 1 2 3; do
  rm -rf "$work/c"
  mkdir -p "$work/c/units"
  (cd "$work/c" && exec wine "$exe" -q -j 2 "$(windows_path "$java_base")" units >/dev/null 2>&1) &
  pid=$!
  for _ in $(seq 1 300); do
    [ "$(find "$work/c/units" -name '*.pas' | wc -l)" -ge $((200 * attempt)) ] && break
    sleep 0.1
  done
  in_flight=$(find "$work/c/units" -name '.quillon-*.tmp' | wc -l)
  kill -INT "$pid"
  wait "$pid" || true
  written=$(find "$work/c/units" -name '*.pas' | wc -l)
  left=$(find "$work/c/units" -name '.quillon-*' | wc -l)
  broken=0
  while IFS= read -r -d '' unit; do
    tail -c 6 "$unit" | cmp -s - <(printf 'end.\r\n') || broken=$((broken + 1))
  done < <(find "$work/c/units" -name '*.pas' -print0)
  log "Ctrl-C after $written units ($in_flight temporary files just before): $left left, $broken units not whole"
  [ "$left" = 0 ] && [ "$broken" = 0 ] && [ "$written" -lt 6000 ] ||
    fail "Ctrl-C: $left temporary files left, $broken units not whole, $written units"
done

# --- The heap ---------------------------------------------------------------------
# Wine checks its heap on every call with this channel on and says so when
# a block is freed twice or written past; the threads' ends come last.
log "heap checks"
rm -rf "$work/x"
mkdir -p "$work/x/out"
(cd "$work/x/out" && WINEDEBUG=warn+heap wine "$exe" -q -j 2 ../../in/java_base_sample.jar units >/dev/null 2>"$work/x/heap.log") ||
  fail "under heap checks: status $?"
if grep -q ':heap:' "$work/x/heap.log"; then
  fail "heap warnings:"
  grep ':heap:' "$work/x/heap.log" | head -5 >&2
fi

log "$compared runs compared with the Linux build, $failures failures"
[ "$failures" -eq 0 ]

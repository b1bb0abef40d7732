#!/usr/bin/env bash
# Runs two builds of quillon on the same inputs and compares what they give:
# standard output, standard error, exit status and every unit (time stamps
# and random GUIDs masked). For changes that must not change behaviour.
#   scripts/compare_outputs.sh OLD_BINARY NEW_BINARY [INPUT...]
# Without inputs: the javac fixtures one by one, examples/example.jar, and
# the archives of java.base and of seven JDK modules (made once, cached in
# build/bench/), each at -j 1 and -j 2, per-class and with --unit; and
# --each over a set of installed libraries that use one another (with their
# listing, and with -q) at -j 1 and -j 2.
# QUICK=1 leaves out the seven-module archive.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
old="$(realpath "$1")"; new="$(realpath "$2")"; shift 2
inputs=("$@")
given=${#inputs[@]}
if [ ${#inputs[@]} -eq 0 ]; then
  # shellcheck source=bench/common.sh
  source "$root/bench/common.sh"
  bench_java_base_jar
  inputs=("$root/examples/example.jar" "$java_base_jar")
  if [ "${QUICK:-0}" != 1 ]; then bench_jdk_jar; inputs+=("$jdk_jar"); fi
  while IFS= read -r f; do inputs+=("$f"); done < <(find "$root/tests/fixtures/classes" -name '*.class' | sort)
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Masks what differs from run to run: time stamps, GUIDs, the summary's seconds.
mask() {
  sed -E -e 's/[0-9]{8} - [0-9]{6}/STAMP/' \
         -e "s/\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}/GUID/g" \
         -e 's/, [0-9]+\.[0-9]+ s$/, T s/' "$@"
}

run() {  # run BINARY DIR ARGS...
  local bin="$1" dir="$2"; shift 2
  mkdir -p "$dir/out"
  set +e
  (cd "$dir/out" && "$bin" "$@" >"$dir/stdout" 2>"$dir/stderr")
  echo $? >"$dir/status"
  set -e
  mask "$dir/stderr" >"$dir/stderr.m" && mv "$dir/stderr.m" "$dir/stderr"
  find "$dir/out" -type f -name '*.pas' -print0 |
    xargs -0 -r perl -pi -e 's/[0-9]{8} - [0-9]{6}/STAMP/; s/\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}/GUID/g'
}

differences=0
compare() {  # compare LABEL ARGS...
  local label="$1"; shift
  rm -rf "$work/a" "$work/b"
  run "$old" "$work/a" "$@"
  run "$new" "$work/b" "$@"
  if ! diff -rq "$work/a" "$work/b" >/dev/null; then
    echo "DIFFERS: $label" >&2
    diff -r "$work/a" "$work/b" | head -20 >&2 || true
    differences=$((differences + 1))
  fi
}

# --each over archives that use one another, and a folder of them.
each_set=()
if [ "$given" -eq 0 ]; then
  for jar in guava okhttp okio commons-lang3 commons-io guice maven-core-3.x maven-model-3.x maven-resolver-api \
             atinject-jsr330-api aopalliance jansi error_prone_annotations; do
    [ -f "/usr/share/java/$jar.jar" ] && each_set+=("/usr/share/java/$jar.jar")
  done
  each_set+=("$root/examples/example.jar")
fi
if [ ${#each_set[@]} -gt 1 ]; then
  for j in 1 2; do
    compare "--each -j $j" -v -j "$j" --each "${each_set[@]}" units
    compare "--each -q -j $j" -q -v -j "$j" --each "${each_set[@]}" units
  done
fi

for input in "${inputs[@]}"; do
  name="$(basename "$input")"
  case "$name" in
    *.jar|*.aar|*.jmod)
      for j in 1 2; do
        compare "$name -j $j" -v -j "$j" "$input" units
        compare "$name --unit -j $j" -v -j "$j" --unit Lib "$input" units
      done ;;
    *) compare "$name" "$input" ;;
  esac
done
echo "compare_outputs: ${#inputs[@]} inputs, $differences differ" >&2
[ "$differences" -eq 0 ]

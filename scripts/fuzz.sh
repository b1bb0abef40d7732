#!/usr/bin/env bash
# Runs one fuzz harness for a bounded time from its committed seed corpus and
# fails on any finding: a crash, a sanitizer report, a leak, an input that
# runs longer than the time-out or a memory blow-up.
#
#   scripts/fuzz.sh HARNESS SECONDS [libFuzzer options...]
#     HARNESS  fuzz_class_file, fuzz_archive, fuzz_glob or fuzz_unit_reader
#
# Builds the "fuzz" preset (clang, ASan + UBSan, libFuzzer) into build-fuzz/
# first. What the run adds to the corpus stays in build-fuzz/work-corpus/ and
# is started afresh each time; a finding is saved in build-fuzz/artifacts/
# and the script prints how to replay it. The full log is in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh <fuzz_class_file|fuzz_archive|fuzz_glob|fuzz_unit_reader> <seconds> [libFuzzer options...]" >&2
  exit 64
fi
harness="$1"; seconds="$2"; shift 2
seeds="$root/fuzz/corpus/$harness"
[ -d "$seeds" ] || { echo "fuzz.sh: no seed corpus $seeds" >&2; exit 64; }
# A harness with a dictionary of its own uses that one.
dict="$root/fuzz/$harness.dict"
[ -f "$dict" ] || dict="$root/fuzz/quillon.dict"

build="$root/build-fuzz"
jobs="${JOBS:-$(nproc)}"
cmake --preset fuzz -S "$root" >/dev/null
cmake --build "$build" -j "$jobs" --target "$harness" >/dev/null

work="$build/work-corpus/$harness"
artifacts="$build/artifacts/$harness"
log="$build/fuzz-$harness.log"
rm -rf "$work"
mkdir -p "$work" "$artifacts"
# Everything the harness writes goes below this folder, removed at the end.
scratch="$(mktemp -d /tmp/quillon-fuzz-run-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

before="$(ls -A "$artifacts" | wc -l)"
options=(
  -max_total_time="$seconds"
  -dict="$dict"
  -max_len=65536
  # One input taking this long is a hang: real inputs take milliseconds.
  -timeout=10
  # A memory blow-up is a finding. The sanitizers and the fuzzer's corpus
  # use some of this; a single allocation above 256 MiB is one on its own.
  -rss_limit_mb=1024
  -malloc_limit_mb=256
  -detect_leaks=1
  # Archive mode reports each skipped entry on standard error; libFuzzer
  # keeps its own and the sanitizers' reports.
  -close_fd_mask=2
  -print_final_stats=1
  -artifact_prefix="$artifacts/"
)
echo "fuzz.sh: $harness for ${seconds}s from $(ls "$seeds" | wc -l) seeds"
status=0
QUILLON_FUZZ_SCRATCH="$scratch" "$build/$harness" "${options[@]}" "$@" "$work" "$seeds" \
  >"$log" 2>&1 || status=$?

# The figures: the last status line and the final statistics.
grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE)' "$log" | tail -n 1 || true
grep -E '^stat::' "$log" || true
after="$(ls -A "$artifacts" | wc -l)"
if [ "$status" -ne 0 ] || [ "$after" -ne "$before" ]; then
  echo "fuzz.sh: $harness FAILED (exit status $status); end of $log:" >&2
  tail -n 60 "$log" >&2
  echo "fuzz.sh: findings in $artifacts/; replay one with: $build/$harness <file>" >&2
  exit 1
fi
echo "fuzz.sh: $harness: no finding in ${seconds}s"

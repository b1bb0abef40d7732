#!/usr/bin/env bash
# Installs what is needed, builds Quillon and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh" --test
jobs="$(nproc)"

echo "== build and test"
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

# The Windows build: cross-built with mingw-w64 (its libraries are cached
# under build/windows), then run under Wine beside the Linux build.
echo "== Windows build under Wine"
bash "$root/scripts/build-windows.sh" >"$root/build/windows-build.out"
bash "$root/tests/windows/under_wine.sh" "$root/build/test/quillon" "$(tail -n 1 "$root/build/windows-build.out")"

# Each fuzz harness for a bounded time from its seed corpus (clang, ASan +
# UBSan, libFuzzer); any finding fails the run.
fuzz_seconds="${QUILLON_FUZZ_SECONDS:-120}"
echo "== fuzz: ${fuzz_seconds}s per harness"
JOBS="$jobs" bash "$root/scripts/fuzz.sh" fuzz_class_file "$fuzz_seconds"
JOBS="$jobs" bash "$root/scripts/fuzz.sh" fuzz_archive "$fuzz_seconds"
JOBS="$jobs" bash "$root/scripts/fuzz.sh" fuzz_glob "$fuzz_seconds"
JOBS="$jobs" bash "$root/scripts/fuzz.sh" fuzz_unit_reader "$fuzz_seconds"

# The whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer
# (clang, every finding fatal).
echo "== sanitizer build (ASan + UBSan) and test"
cmake --preset asan -S "$root" >/dev/null
cmake --build "$root/build-asan" -j "$jobs"
ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"

# The tests that run several threads again under ThreadSanitizer (clang):
# the worker pool, archive and one-unit mode on several threads (the program
# itself is the sanitizer build here), parsing into per-thread sinks, bounded worker listings,
# steps prepared on the workers.
echo "== ThreadSanitizer build and the threaded tests"
cmake --preset tsan -S "$root" >/dev/null
cmake --build "$root/build-tsan" -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" \
  -R 'OrderedWorkers|ClassPipelineTest|ThreadsWriteWhatOneThreadWrites|UnitModeTest|SeveralThreads|EachThreadWrites|WalkHandsOut|ListingsHeldByWorkers'

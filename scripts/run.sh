#!/usr/bin/env bash
# Installs what building and running need, builds Quillon and runs it.
#   scripts/run.sh                          converts the bundled example archive into out/
#   scripts/run.sh [OPTION]... INPUT [OUTPUTPATH]
#                                           converts a .class file or an archive
# Progress and build errors go to standard error, so standard output holds only
# what quillon prints.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
bash "$root/scripts/setup.sh"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF &&
       cmake --build "$build" --target quillon; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run: the build failed (output above)" >&2
  exit 1
fi
if [ $# -eq 0 ]; then
  set -- "$root/examples/example.jar" "out"
fi
"$build/quillon" "$@"

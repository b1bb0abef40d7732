#!/usr/bin/env bash
# Installs what is needed, builds Quillon and runs it.
#   scripts/run.sh                     converts the bundled example archive into out/
#   scripts/run.sh INPUT [OUTPUTPATH]  converts a .class file or a .jar archive
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target quillon >/dev/null
if [ $# -eq 0 ]; then
  set -- "$root/examples/example.jar" "out"
fi
exec "$root/build/release/quillon" "$@"

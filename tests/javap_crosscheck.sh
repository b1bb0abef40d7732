#!/usr/bin/env bash
# Compares quillon's class-file listing of every fixture class with what
# javap -v says about the same file (see javap_crosscheck.py for the rules).
# Usage: javap_crosscheck.sh <quillon binary> [class files or folders...]
# Without a JDK (no javap) or without python3 the check is skipped: exit
# status 77, which CTest shows as a skipped test.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 <quillon binary> [class files or folders...]" >&2
  exit 2
fi
quillon="$1"; shift
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
javap="${JAVAP:-javap}"

if ! command -v "$javap" >/dev/null 2>&1; then
  echo "SKIP: javap is not installed; the javap cross-check did not run"
  exit 77
fi
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed; the javap cross-check did not run"
  exit 77
fi
if [ $# -eq 0 ]; then
  set -- "$here/fixtures/classes"
fi
exec python3 "$here/javap_crosscheck.py" --quiet --quillon "$quillon" --javap "$javap" "$@"

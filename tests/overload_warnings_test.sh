#!/usr/bin/env bash
# Units of real libraries from one --each run compile together with Free
# Pascal, and no routine hides an ancestor's of other parameters
# (tests/overload_warnings_test.py). Skipped (status 77) without python3,
# fpc or the libraries.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed; the overload warnings test did not run"
  exit 77
fi
exec python3 "$here/overload_warnings_test.py" "${1:-$here/../build/test/quillon}"

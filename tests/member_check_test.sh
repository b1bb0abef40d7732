#!/usr/bin/env bash
# Self-test of the member check (tests/member_check.py): hand-made units over
# the fixture classes, each fault kind caught and right units passed. The
# quillon binary CTest passes is not needed. Without python3 or the JDK's
# jmods the test is skipped (status 77).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jdk="${MEMBER_CHECK_JDK:-/usr/lib/jvm/java-17-openjdk-amd64}"
if ! command -v python3 >/dev/null 2>&1; then
  echo "SKIP: python3 is not installed; the member check self-test did not run"
  exit 77
fi
if [ ! -d "$jdk/jmods" ]; then
  echo "SKIP: no JDK jmods in $jdk; the member check self-test did not run"
  exit 77
fi
exec python3 "$here/member_check_test.py" -v

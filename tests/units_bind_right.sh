#!/usr/bin/env bash
# Every member line calls the Java member it declares: units of the binding
# fixtures (one per fault the generator once had), of real libraries (okhttp,
# guava, guice on guava, commons-lang3, a chain of Debian's maven libraries
# made with --uses) and of java.base, each checked by the member check
# (tests/member_check.py), which reads the units and the class files on its
# own. Fails on any wrong line or unit fault. Without python3 or the JDK's
# jmods the test is skipped (status 77); libraries that are not installed are
# passed over.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
jdk="${MEMBER_CHECK_JDK:-/usr/lib/jvm/java-17-openjdk-amd64}"
if ! command -v python3 >/dev/null 2>&1 || [ ! -d "$jdk/jmods" ]; then
  echo "SKIP: python3 or the JDK's jmods are missing; the member check did not run"
  exit 77
fi
exec bash "$here/../scripts/member_check_corpus.sh" "$1"

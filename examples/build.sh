#!/usr/bin/env bash
# Rebuilds examples/example.jar from the sources in examples/src.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
javac --release 17 -g -d "$tmp" $(find "$here/src" -name '*.java' | sort)
(cd "$tmp" && find . -name '*.class' | sort | sed 's|^\./||' > list && jar --create --file "$here/example.jar" --no-manifest @list)

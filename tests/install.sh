#!/usr/bin/env bash
# `cmake --install` puts the program and its manual page under the prefix, and
# the installed program runs.
set -euo pipefail
build="$(dirname "$1")"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/quillon"
test -s "$prefix/share/man/man1/quillon.1"
out="$("$prefix/bin/quillon")"
[ "$out" = "usage: Quillon <.class|.jar> [outputpath]" ] || { echo "unexpected: $out"; exit 1; }

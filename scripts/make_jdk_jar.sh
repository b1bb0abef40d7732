#!/usr/bin/env bash
# Packs every class of the named JDK modules into one JAR archive (the classes/
# trees of the modules' jmod files, merged; a module-info.class of a later
# module replaces an earlier one). Does nothing when the JAR exists.
#   scripts/make_jdk_jar.sh OUTPUT MODULE...
# JDK_HOME names another JDK (default: the JDK 17 of Debian).
set -euo pipefail
out="$1"; shift
jdk="${JDK_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
[ -e "$out" ] && exit 0
for tool in jmod zip; do
  command -v "$tool" >/dev/null || { echo "make_jdk_jar: $tool not found" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/classes"
for module in "$@"; do
  [ -f "$jdk/jmods/$module.jmod" ] || { echo "make_jdk_jar: no $jdk/jmods/$module.jmod" >&2; exit 1; }
  jmod extract --dir "$work/$module" "$jdk/jmods/$module.jmod"
  cp -r "$work/$module/classes/." "$work/classes/"
done
# -X leaves out extra fields, -D the folder entries.
(cd "$work/classes" && zip -q -r -X -D "$work/out.jar" .)
mkdir -p "$(dirname "$out")"
# Renamed into place last, so an interrupted run leaves no half JAR to cache.
mv "$work/out.jar" "$out"
echo "make_jdk_jar: wrote $out ($(unzip -Z1 "$out" | grep -c '\.class$') class entries)" >&2

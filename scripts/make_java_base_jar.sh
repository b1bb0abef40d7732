#!/usr/bin/env bash
# Packs every class of the JDK's java.base module into one JAR archive, the
# input of scripts/convert_java_base.sh. Does nothing when the JAR exists.
#   scripts/make_java_base_jar.sh [OUTPUT]      (default: build/java.base.jar)
# JAVA_BASE_JMOD names another java.base.jmod.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build/java.base.jar}"
jmod_file="${JAVA_BASE_JMOD:-/usr/lib/jvm/java-17-openjdk-amd64/jmods/java.base.jmod}"

if [ -e "$out" ]; then
  exit 0
fi
for tool in jmod zip; do
  command -v "$tool" >/dev/null || { echo "make_java_base_jar: $tool not found" >&2; exit 1; }
done
[ -f "$jmod_file" ] || { echo "make_java_base_jar: no $jmod_file" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
jmod extract --dir "$work/module" "$jmod_file"
# Only the classes/ tree: its paths are the classes' internal names, as in
# any JAR. -X leaves out extra fields, -D the folder entries.
(cd "$work/module/classes" && zip -q -r -X -D "$work/java.base.jar" .)
mkdir -p "$(dirname "$out")"
# Renamed into place last, so an interrupted run leaves no half JAR to cache.
mv "$work/java.base.jar" "$out"
echo "make_java_base_jar: wrote $out ($(unzip -Z1 "$out" | grep -c '\.class$') class entries)"

#!/usr/bin/env bash
# Writes units for real libraries and for the binding fixtures with quillon,
# and runs the member check (tests/member_check.py) on each: one summary line
# per input, and a detailed report per input (-vv) in the work folder.
#
#   scripts/member_check_corpus.sh [QUILLON] [WORKDIR]
#
# QUILLON defaults to build/test/quillon, WORKDIR to a fresh temporary folder
# (removed at the end unless KEEP=1 or WORKDIR is given). Libraries that are
# not installed (scripts/setup.sh --test installs them) are skipped. Exit
# status 1 when any input has wrong lines, wrong parents or unit faults, or the
# check did not run on it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quillon="$(realpath "${1:-$root/build/test/quillon}")"
if [ -n "${2:-}" ]; then
  work="$2"; mkdir -p "$work"; keep=1
else
  work="$(mktemp -d)"; keep="${KEEP:-0}"
fi
[ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
check=(python3 "$root/tests/member_check.py" --java-table-cache "$work/java-table.json")
jdk="${MEMBER_CHECK_JDK:-/usr/lib/jvm/java-17-openjdk-amd64}"
java=/usr/share/java
binding="$root/tests/fixtures/binding"
status=0

# run NAME CHECKER-ARGS...: runs the check, keeps its report, prints its summary.
# The check's exit status says what it found: 0 nothing wrong, 1 wrong lines,
# wrong parents or unit faults, anything else that it did not run to its end.
run() {
  local name="$1"; shift
  local report="$work/$name.report" result=0
  "${check[@]}" -vv "$@" > "$report" 2>&1 || result=$?
  if [ "$result" -gt 1 ]; then
    echo "$name: the check failed to run (see $report)"; status=1; return
  fi
  local summary; summary="$(grep '^member check:' "$report" | sed 's/^member check: //')"
  printf '%-28s %s\n' "$name:" "$summary"
  grep '^  wrong by\|^  missing by' "$report" | sed 's/^/                             /' || true
  if [ "$result" = 1 ]; then status=1; fi
}

# have JAR...: all installed?
have() {
  local jar; for jar in "$@"; do [ -f "$jar" ] || { echo "skipped: $jar is not installed"; return 1; }; done
}

# units MODE NAME INPUT [quillon options]: per-class units into $work/NAME, or one unit.
units() {
  local out="$work/$1"; shift
  mkdir -p "$out"
  "$quillon" -q "$@" "$out" > "$work/quillon.log" 2>&1 || [ $? -eq 2 ]
}

# jar NAME FOLDER...: the class files below the fixture folders, as one archive.
jar() {
  python3 - "$work/$1.jar" "$binding" "${@:2}" <<'EOF'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    base = sys.argv[2]
    for folder in sys.argv[3:]:
        for top, _, files in sorted(os.walk(folder)):
            for file in sorted(files):
                if file.endswith(".class"):
                    path = os.path.join(top, file)
                    archive.write(path, os.path.relpath(path, base))
EOF
}

echo "== binding fixtures"
bind="$binding/fixtures/binding"
for group in shadow clash initmethod lostparam arrays badconst; do
  if [ "$group" = arrays ]; then jar "$group" "$bind/arrays"; else jar "$group" "$bind/$group"; fi
  units "fixture-$group-pc" "$work/$group.jar"
  run "fixture $group (per class)" --classes "$work/$group.jar" "$work/fixture-$group-pc"
  units "fixture-$group-unit" --unit "Fixture_$group" "$work/$group.jar"
  run "fixture $group (one unit)" --classes "$work/$group.jar" "$work/fixture-$group-unit/Fixture_$group.pas"
done
jar shadowlib "$bind/shadowlib"
jar shadowapp "$bind/shadowapp"
units shadowlib --unit ShadowLib "$work/shadowlib.jar"
units shadowapp --unit ShadowApp --uses "ShadowLib=$work/shadowlib.jar" "$work/shadowapp.jar"
run "fixture shadow (--uses)" --classes "$work/shadowapp.jar" --classpath "$work/shadowlib.jar" \
  --scope "$work/shadowlib/ShadowLib.pas" "$work/shadowapp/ShadowApp.pas"
units twice-pc "$binding/twice.jar"
run "fixture twice (per class)" --classes "$binding/twice.jar" "$work/twice-pc"
units twice-unit --unit Twice "$binding/twice.jar"
run "fixture twice (one unit)" --classes "$binding/twice.jar" "$work/twice-unit/Twice.pas"

echo "== the user's copy of the bridge (--bridge)"
# A small tagged copy: java.util.Date is its JDate, java.sql.Date its
# Jsql_Date, android.app.Activity its JActivity; the android classes are
# stand-ins, for the members and parents that name them.
copy="$root/tests/fixtures/bridge"
jar bridge "$bind/bridge"
jar android-stubs "$binding/android"
over_stand_ins=(--bridge "$root/tests/fixtures/pascal" --bridge "$copy")
units fixture-bridge-pc --bridge "$copy" "$work/bridge.jar"
run "fixture bridge (per class)" "${over_stand_ins[@]}" --classes "$work/bridge.jar" \
  --classpath "$work/android-stubs.jar" "$work/fixture-bridge-pc"
units fixture-bridge-unit --bridge "$copy" --unit Fixture_bridge "$work/bridge.jar"
run "fixture bridge (one unit)" "${over_stand_ins[@]}" --classes "$work/bridge.jar" \
  --classpath "$work/android-stubs.jar" "$work/fixture-bridge-unit/Fixture_bridge.pas"

echo "== libraries"
if have "$java/okhttp.jar" "$java/okio.jar"; then
  units okhttp-unit --unit OkHttp "$java/okhttp.jar"
  run "okhttp (one unit)" --classes "$java/okhttp.jar" --classpath "$java/okio.jar" "$work/okhttp-unit/OkHttp.pas"
  units okhttp-pc "$java/okhttp.jar"
  run "okhttp (per class)" --classes "$java/okhttp.jar" --classpath "$java/okio.jar" "$work/okhttp-pc"
fi
if have "$java/guava.jar"; then
  units guava-unit --unit Guava "$java/guava.jar"
  run "guava (one unit)" --classes "$java/guava.jar" "$work/guava-unit/Guava.pas"
  units guava-pc "$java/guava.jar"
  run "guava (per class)" --classes "$java/guava.jar" "$work/guava-pc"
fi
if have "$java/guava.jar" "$java/guice.jar"; then
  units guice --unit Guice --uses "Guava=$java/guava.jar" "$java/guice.jar"
  run "guice on guava" --classes "$java/guice.jar" --classpath "$java/guava.jar" \
    --classpath "$java/atinject-jsr330-api.jar" --classpath "$java/aopalliance.jar" \
    --scope "$work/guava-unit/Guava.pas" "$work/guice/Guice.pas"
fi
if have "$java/commons-lang3.jar"; then
  units lang3-unit --unit CommonsLang3 "$java/commons-lang3.jar"
  run "commons-lang3 (one unit)" --classes "$java/commons-lang3.jar" "$work/lang3-unit/CommonsLang3.pas"
  units lang3-pc "$java/commons-lang3.jar"
  run "commons-lang3 (per class)" --classes "$java/commons-lang3.jar" "$work/lang3-pc"
  # With a tagged copy of the stand-ins, whose JDate is java.util.Date.
  python3 "$root/scripts/make_bridge_copy.py" "$work/bridge-copy" "$jdk/jmods"
  units lang3-bridge --bridge "$work/bridge-copy" --unit CommonsLang3 "$java/commons-lang3.jar"
  run "commons-lang3 (--bridge)" --bridge "$work/bridge-copy" --classes "$java/commons-lang3.jar" \
    "$work/lang3-bridge/CommonsLang3.pas"
fi
maven_deps=("Lib.Artifact=$java/maven-artifact-3.x.jar" "Lib.Resolver=$java/maven-resolver-api.jar"
            "Lib.Model=$java/maven-model-3.x.jar" "Lib.PluginApi=$java/maven-plugin-api-3.x.jar")
if have "$java/maven-core-3.x.jar" "${maven_deps[@]#*=}"; then
  # What the libraries' classes extend, so that inherited members can be found.
  support=()
  for jar in plexus-utils plexus-classworlds sisu-plexus sisu-inject atinject-jsr330-api guice \
             maven-settings-3.x maven-repository-metadata-3.x maven-model-builder-3.x \
             maven-builder-support-3.x maven-resolver-spi maven-resolver-util maven-resolver-impl \
             plexus-component-annotations slf4j-api; do
    [ -f "$java/$jar.jar" ] && support+=(--classpath "$java/$jar.jar")
  done
  uses=(); scope=(); deps=()
  for dep in "${maven_deps[@]}"; do
    unit="${dep%%=*}"; jar="${dep#*=}"
    units "maven-$unit" --unit "$unit" "$jar"
    run "maven $unit" --classes "$jar" "${support[@]}" "$work/maven-$unit/$unit.pas"
    uses+=(--uses "$dep"); scope+=(--scope "$work/maven-$unit/$unit.pas"); deps+=(--classpath "$jar")
  done
  units maven-core --unit Lib.Core "${uses[@]}" "$java/maven-core-3.x.jar"
  run "maven Lib.Core (--uses)" --classes "$java/maven-core-3.x.jar" "${deps[@]}" "${support[@]}" "${scope[@]}" \
    "$work/maven-core/Lib.Core.pas"
fi
# One command for a set of libraries: each a unit, in dependency order.
each_jars=()
for jar in guava guice atinject-jsr330-api aopalliance maven-core-3.x maven-artifact-3.x maven-model-3.x \
           maven-plugin-api-3.x maven-resolver-api maven-resolver-util maven-settings-3.x plexus-utils sisu-plexus; do
  [ -f "$java/$jar.jar" ] && each_jars+=("$java/$jar.jar")
done
if [ ${#each_jars[@]} -ge 4 ]; then
  mkdir -p "$work/each-in"
  for jar in "${each_jars[@]}"; do cp -L "$jar" "$work/each-in/"; done
  units each-out --each "$work/each-in"
  classes=()
  for jar in "${each_jars[@]}"; do classes+=(--classes "$jar"); done
  run "--each (guava, guice, maven)" "${classes[@]}" "$work/each-out"
fi
if have "$jdk/jmods/java.base.jmod"; then
  units java-base-pc "$jdk/jmods/java.base.jmod"
  run "java.base (per class)" --classes "$jdk/jmods/java.base.jmod" "$work/java-base-pc"
fi
[ "$keep" = 1 ] && echo "reports in $work"
exit $status

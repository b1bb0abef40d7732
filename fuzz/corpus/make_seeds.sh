#!/usr/bin/env bash
# Rebuilds the committed seed corpora of the fuzz harnesses:
#   fuzz/corpus/fuzz_class_file/  every test fixture class, a few JDK 17 classes
#   fuzz/corpus/fuzz_archive/     small archives: the example archive, stored,
#                                 deflated, zip64, with folders and other entries
#   fuzz/corpus/fuzz_unit_reader/ units the program makes, named Lib: of the
#                                 example archive, with renamed classes and
#                                 classes from outside, with a mapped unit in
#                                 the uses clause; and one of a single class
# Needs zip, a JDK 17 (jmod) and a build of the program ($QUILLON, else
# build/release/quillon). The seeds are committed; run this only to
# change them. libFuzzer adds what it finds to a copy, never to these folders.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
jdk="${JDK_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}"
classes="$here/fuzz_class_file"
archives="$here/fuzz_archive"
units="$here/fuzz_unit_reader"
quillon="${QUILLON:-$root/build/release/quillon}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Inputs that fuzzing found (found-*) stay; the rest is made again.
mkdir -p "$classes" "$archives" "$units"
find "$classes" "$archives" "$units" -mindepth 1 ! -name 'found-*' -delete

# Fixture classes, named by their path so that nested classes stay apart.
fixtures="$root/tests/fixtures/classes"
while IFS= read -r -d '' f; do
  rel="${f#"$fixtures/"}"
  cp "$f" "$classes/fixture-${rel//\//_}"
done < <(cd "$fixtures" && find "$fixtures" -name '*.class' -print0 | LC_ALL=C sort -z)

# Real classes of version 61: plain, an enum, a nested class, a big one with
# many constants, and a module descriptor.
"$jdk/bin/jmod" extract --dir "$work/base" "$jdk/jmods/java.base.jmod"
for c in java/lang/Object java/lang/Math 'java/lang/Thread$State' java/util/HashMap \
         'java/util/HashMap$Node' java/lang/invoke/MethodHandles java/lang/Record module-info; do
  cp "$work/base/classes/$c.class" "$classes/jdk-${c//\//_}.class"
done

# Archives. Time stamps are pinned so that a rebuild gives the same bytes.
mkjar() {  # mkjar <name> <zip options...> -- <folder> <paths...>
  local name="$1"; shift
  local opts=()
  while [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  local dir="$1"; shift
  find "$dir" -exec touch -h -d '2024-01-01 00:00:00' {} +
  (cd "$dir" && TZ=UTC zip -q -X "${opts[@]}" "$archives/$name" "$@")
}
cp "$root/examples/example.jar" "$archives/example.jar"
mkdir -p "$work/small/com/example" "$work/small/META-INF"
cp "$fixtures/DefaultPackage.class" "$work/small/"
cp "$work/base/classes/java/lang/Object.class" "$work/small/com/example/Object.class"
cp "$work/base/classes/java/lang/Thread\$State.class" "$work/small/com/example/"
printf 'Manifest-Version: 1.0\r\n\r\n' > "$work/small/META-INF/MANIFEST.MF"
mkjar deflated.jar -r -- "$work/small" META-INF com DefaultPackage.class
mkjar stored.jar -r -0 -- "$work/small" com DefaultPackage.class
mkjar no-folders.jar -D -- "$work/small" DefaultPackage.class com/example/Object.class
mkjar zip64.jar -fz -- "$work/small" DefaultPackage.class
mkdir -p "$work/enum/fixtures"
cp -r "$fixtures/fixtures/enums" "$work/enum/fixtures/"
mkjar enums.jar -r -9 -- "$work/enum" fixtures
# An entry that is not a class, and one whose name only looks like one.
mkdir -p "$work/other"
printf 'not a class' > "$work/other/readme.txt"
cp "$fixtures/DefaultPackage.class" "$work/other/Upper.CLASS"
cp "$fixtures/DefaultPackage.class" "$work/other/lower.class"
mkjar other-entries.jar -- "$work/other" readme.txt Upper.CLASS lower.class

# Units.
(cd "$fixtures" && zip -q -r "$work/fixtures.jar" fixtures/nested fixtures/sealed fixtures/interfaces)
"$quillon" -q --unit Lib "$root/examples/example.jar" "$work/example"
cp "$work/example/Lib.pas" "$units/example.pas"
"$quillon" -q --unit Lib --exclude 'fixtures.nested.Outer$Inner' "$work/fixtures.jar" "$work/outside"
cp "$work/outside/Lib.pas" "$units/renamed-and-outside.pas"
"$quillon" -q --unit Lib --exclude 'fixtures.sealed.Expr' --map 'fixtures.sealed.Expr=Other.type' \
  --include 'fixtures.sealed.**' "$work/fixtures.jar" "$work/mapped"
cp "$work/mapped/Lib.pas" "$units/mapped-unit.pas"
(cd "$work" && "$quillon" -q "$fixtures/DefaultPackage.class")
cp "$work/DefaultPackage.pas" "$units/one-class.pas"

echo "make_seeds.sh: $(ls "$classes" | wc -l) class seeds, $(ls "$archives" | wc -l) archive seeds," \
  "$(ls "$units" | wc -l) unit seeds"

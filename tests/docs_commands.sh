#!/usr/bin/env bash
# Every command the README (its sh blocks) and the manual page (the .B lines
# of EXAMPLES) show for quillon runs here on real inputs, and the units it
# writes compile with Free Pascal against the stand-ins of the bridge's units
# (tests/fixtures/pascal), the way generator_compile_test.cpp compiles them.
# The commands are read from the docs, so one added later runs too; a command
# whose inputs or options the test cannot map fails it, by name, until the
# tables below learn them. Commands of one document section run in one
# scratch folder, in the order of the docs, as a reader would run them.
# Skipped (status 77) without fpc or zip; a command whose input is not
# installed (Debian's jars from scripts/setup.sh --test, the JDK's jmods) is
# skipped on its own line.
set -euo pipefail

quillon="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
stand_ins="$root/tests/fixtures/pascal"

for tool in fpc zip; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed; the documented commands did not run"
    exit 77
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- The commands, one record each: where, section, kind, comment, text ----
# Fields are split by \x1f, which, unlike a tab, keeps an empty field.

# README: the lines of ```sh blocks with their comments cut off (a "#" that
# starts a word outside quotes). kind is quillon, run.sh (scripts/run.sh
# builds the program and runs it with the same arguments) or other.
readme_commands() {
  awk -v file="README.md" '
    /^```/ {
      if (fence) { fence = 0; sh = 0 } else { fence = 1; sh = ($0 ~ /^```sh[ \t]*$/) }
      next
    }
    !fence && /^#+ / { section = $0; sub(/^#+ +/, "", section); next }
    !sh { next }
    {
      line = $0; comment = ""; q = ""
      if (pending == "") start = FNR
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (q != "") { if (c == q) q = ""; continue }
        if (c == "\x27" || c == "\"") { q = c; continue }
        if (c == "#" && (i == 1 || substr(line, i - 1, 1) ~ /[ \t]/)) {
          comment = substr(line, i + 1); line = substr(line, 1, i - 1); break
        }
      }
      if (line ~ /\\[ \t]*$/) { sub(/\\[ \t]*$/, "", line); pending = pending line " "; next }
      line = pending line; pending = ""
      gsub(/^[ \t]+|[ \t]+$/, "", line); gsub(/^[ \t]+/, "", comment)
      if (line == "") next
      kind = "other"; text = line
      if (line ~ /^quillon([ \t]|$)/) { kind = "quillon"; sub(/^quillon[ \t]*/, "", text) }
      else if (line ~ /^bash scripts\/run\.sh([ \t]|$)/) { kind = "run.sh"; sub(/^bash scripts\/run\.sh[ \t]*/, "", text) }
      printf "%s:%d\x1f%s\x1f%s\x1f%s\x1f%s\n", file, start, section, kind, comment, text
    }
  ' "$root/README.md"
}

# Manual page: ".B quillon ..." lines of EXAMPLES, roff escapes undone; the
# line that follows (what the example does) is its comment.
manual_commands() {
  awk -v file="doc/quillon.1" '
    function flush(comment) {
      if (held != "") printf "%s:%d\x1f%s\x1f%s\x1f%s\x1f%s\n", file, heldline, "EXAMPLES", "quillon", comment, held
      held = ""
    }
    /^\.SH / { flush(""); examples = ($0 ~ /^\.SH "?EXAMPLES"?[ \t]*$/); next }
    !examples { next }
    /^\.B quillon([ \t]|$)/ {
      flush("")
      text = substr($0, 4)
      gsub(/\\f[BIRP]/, "", text); gsub(/\\-/, "-", text); gsub(/\\\(aq/, "\x27", text)
      gsub(/\\&/, "", text); gsub(/\\e/, "\\", text)
      sub(/^quillon[ \t]*/, "", text)
      held = text; heldline = FNR; next
    }
    held != "" && !/^\./ { flush($0); next }
    END { flush("") }
  ' "$root/doc/quillon.1"
}

# ---- The inputs the docs name ----
inputs="$work/inputs"
mkdir -p "$inputs/aar" "$inputs/libs"

# acme.aar: an Android library (classes.jar inside) whose classes take and
# return android.app.Activity, android.content.Context and android.view.View;
# android.jar: stand-ins of those android classes, so that the SDK's unit is
# made for real and the library's unit uses it (tests/fixtures/docs).
docs_classes="$root/tests/fixtures/docs/classes"
(cd "$docs_classes" && find com -name '*.class' | LC_ALL=C sort | zip -qX@ "$inputs/aar/classes.jar")
(cd "$docs_classes" && find android -name '*.class' | LC_ALL=C sort | zip -qX@ "$inputs/android.jar")
(cd "$inputs/aar" && zip -qX "$inputs/acme.aar" classes.jar)

# app/libs: Debian's libraries that use each other (guice on guava, atinject
# and aopalliance; okhttp on okio) and name classes none of them holds.
for jar in guava guice atinject-jsr330-api aopalliance okhttp okio; do
  if [ -e "/usr/share/java/$jar.jar" ]; then cp -L "/usr/share/java/$jar.jar" "$inputs/libs/"; fi
done

jmod=""
if javac="$(command -v javac)"; then
  jmod="$(dirname "$(dirname "$(realpath "$javac")")")/jmods/java.base.jmod"
fi

# What stands for each placeholder of the docs; "" where this machine lacks it.
declare -A input_for=(
  [lib.jar]="$root/examples/example.jar"
  [Widget.class]="$root/tests/fixtures/classes/fixtures/members/Overloads.class"
  [acme.aar]="$inputs/acme.aar"
  [android.jar]="$inputs/android.jar"
  [app/libs]="$inputs/libs"
  [java.base.jmod]="$jmod"
  ['~/bridge/source']="$root/tests/fixtures/bridge"
  [bridge/source]="$root/tests/fixtures/bridge"
)
declare -A why_missing=(
  [app/libs]="none of guava, guice, atinject, aopalliance, okhttp, okio is in /usr/share/java"
  [java.base.jmod]="no jmods folder beside javac (a JDK with jmods)"
)
# Debian's own jars, by the package that installs them.
declare -A debian_package=(
  [okhttp.jar]=libokhttp-java [guava.jar]=libguava-java [guice.jar]=libguice-java
  [commons-lang3.jar]=libcommons-lang3-java
)

# map_input WORD: sets `mapped` to the real input, or `skip` to why it is
# missing here; returns 1 when the test does not know the placeholder.
map_input() {
  local word="$1"
  mapped="" skip=""
  if [ -n "${input_for[$word]+x}" ]; then
    mapped="${input_for[$word]}"
    if [ -z "$mapped" ] || [ ! -e "$mapped" ] ||
       { [ -d "$mapped" ] && [ -z "$(ls -A "$mapped")" ]; }; then
      skip="$word: ${why_missing[$word]:-not found}"
    fi
    return 0
  fi
  if [[ "$word" == *.jar && "$word" != */* ]]; then
    if [ -e "/usr/share/java/$word" ]; then mapped="/usr/share/java/$word"; return 0; fi
    if [ -n "${debian_package[$word]+x}" ]; then
      skip="$word: ${debian_package[$word]} is not installed"
      return 0
    fi
  fi
  return 1
}

# ---- Compiling ----

# Whether this fpc reads attributes: 3.2.2 does not, and the [JavaSignature]
# lines are then taken out of what it compiles.
mkdir -p "$work/probe/out"
printf '%s\n' "unit probe;" "interface" "uses AndroidAPI.JNIBridge;" "type" "  [JavaSignature('a/b\$C')]" \
  "  JProbe = interface(JObject)" "  end;" "implementation" "end." > "$work/probe/probe.pas"
attributes=0
if fpc -Mdelphi -Fu"$stand_ins" -FU"$work/probe/out" -FE"$work/probe/out" "$work/probe/probe.pas" \
     </dev/null >/dev/null 2>&1; then
  attributes=1
fi

# copy_unit FROM TO: a unit as fpc is to read it. A generated unit's tag is
# one line of its own; the user's copy of the bridge may split one over lines.
copy_unit() {
  if ((attributes)); then cp "$1" "$2"; return; fi
  if [[ "$1" == "$root"/tests/fixtures/bridge/* ]]; then
    LC_ALL=C sed -zE 's/\[JavaSignature\([^]]*\)\]//g' "$1" > "$2"
  else
    LC_ALL=C sed -E "/^  \[JavaSignature\('([^']|'')*'\)\]"$'\r'"?$/d" "$1" > "$2"
  fi
}

# stand_ins_for [BRIDGE_FOLDER...]: the folder of the bridge's units to
# compile against: the stand-ins, with the user's copy given by --bridge laid
# over them (the copy is what those units are compiled against).
stand_in_count=0
stand_ins_for() {
  if [ $# -eq 0 ]; then stand_folder="$stand_ins"; return; fi
  stand_folder="$work/stand-ins/$((++stand_in_count))"
  mkdir -p "$stand_folder"
  local from file
  for from in "$stand_ins" "$@"; do
    for file in "$from"/*.pas; do copy_unit "$file" "$stand_folder/$(basename "$file")"; done
  done
}

# The units each unit uses, as lines "UNIT USED" (file names, & escapes dropped).
unit_uses() {
  LC_ALL=C awk '
    FNR == 1 { name = FILENAME; sub(/.*\//, "", name); sub(/\.pas$/, "", name); inuses = 0; done = 0 }
    done { next }
    { sub(/\r$/, "") }
    /^uses$/ { inuses = 1; next }
    inuses {
      used = $0; gsub(/[ ,;&]/, "", used)
      if (used != "") print name, used
      if ($0 ~ /;[ \t]*$/) { inuses = 0; done = 1 }
    }
  ' "$@"
}

# ---- Running the commands ----

declare -A made          # "<folder>|<unit, lower case>" -> the file an earlier command wrote
declare -A folder_of     # document section -> its scratch folder
# Sections whose commands go on from those of an earlier one.
declare -A continues=([Upgrading a library]="An app's libraries in one command")
folders=0 failures=0 commands=0 compiles=0

say() { printf '%-8s %s %s\n' "$1" "$2" "$3"; }
fail() { say FAIL "$1" "$2"; failures=$((failures + 1)); }

run_command() {
  local where="$1" section="$2" comment="$3" text="$4"
  local shown="$5${text:+ $text}"
  local -a words=() args=() positional=() bridges=() uses=()
  local split
  if ! split="$(printf '%s' "$text" | xargs printf '%s\n' 2>"$work/xargs.err")"; then
    fail "$where" "$shown -> cannot split it into words: $(head -1 "$work/xargs.err")"
    return
  fi
  [ -n "$text" ] && mapfile -t words <<< "$split"
  # scripts/run.sh converts examples/example.jar into out/ when given nothing.
  if [ "${#words[@]}" -eq 0 ]; then words=(lib.jar out); fi

  local i word value each=0 unit="" info=0 endopts=0 skips=""
  for ((i = 0; i < ${#words[@]}; i++)); do
    word="${words[i]}"
    if ((endopts)) || [[ "$word" != -?* ]]; then positional+=("$word"); continue; fi
    case "$word" in
      --) endopts=1; args+=("$word") ;;
      -q|--no-listing|-v|--verbose|--keep-names|--public-only) args+=("$word") ;;
      --each) each=1; args+=("$word") ;;
      -h|--help|--version) info=1; args+=("$word") ;;
      -j|--jobs|--unit|--uses|--unit-prefix|--map|--bridge|--include|--exclude)
        if ((i + 1 >= ${#words[@]})); then fail "$where" "$shown -> $word has no value"; return; fi
        value="${words[++i]}"
        case "$word" in
          --unit) unit="$value" ;;
          --uses|--bridge)
            local placeholder="${value#*=}"
            if ! map_input "$placeholder"; then
              fail "$where" "$shown -> cannot map $placeholder to an input (teach tests/docs_commands.sh its input)"
              return
            fi
            skips+="${skip:+$skip; }"
            if [ "$word" = --bridge ]; then value="$mapped"; bridges+=("$mapped")
            else value="${value%%=*}=$mapped"; uses+=("$value"); fi ;;
        esac
        args+=("$word" "$value") ;;
      *) fail "$where" "$shown -> option $word is unknown to this test (teach it how many arguments it takes)"; return ;;
    esac
  done

  local n=${#positional[@]} out=""
  local -a given=()
  if ((info)); then
    :
  elif ((each)); then
    if ((n < 2)); then fail "$where" "$shown -> --each needs archives and an output folder"; return; fi
    given=("${positional[@]:0:n-1}"); out="${positional[n-1]}"
  else
    if ((n < 1 || n > 2)); then fail "$where" "$shown -> expected INPUT [OUTPUTPATH]"; return; fi
    given=("${positional[0]}"); out="${positional[1]:-}"
  fi
  if [[ "$out" == /* || "$out" == "~"* || "$out" == *..* ]]; then
    fail "$where" "$shown -> cannot map the output $out into a scratch folder"
    return
  fi
  local -a real=()
  for word in "${given[@]}"; do
    if ! map_input "$word"; then
      fail "$where" "$shown -> cannot map $word to an input (teach tests/docs_commands.sh its input)"
      return
    fi
    skips+="${skip:+$skip; }"
    real+=("$mapped")
  done
  if [ -n "$skips" ]; then say skipped "$where" "$shown -> ${skips%; }"; return; fi
  args+=("${real[@]}")
  if [ -n "$out" ]; then args+=("$out"); fi

  # The section's scratch folder.
  local key="${where%%:*}|${continues[$section]:-$section}"
  if [ -z "${folder_of[$key]+x}" ]; then
    folder_of[$key]="$work/run/$((++folders))"
    mkdir -p "${folder_of[$key]}"
  fi
  local dir="${folder_of[$key]}"
  local outdir="$dir/${out:-.}"

  # --uses UNIT=ARCHIVE uses UNIT.pas as --unit UNIT ARCHIVE writes it into
  # the same folder; where the docs leave that to the reader, make it first.
  local pair name
  for pair in "${uses[@]}"; do
    name="${pair%%=*}"
    if [ ! -e "$outdir/$name.pas" ]; then
      if ! (cd "$dir" && "$quillon" -q --unit "$name" "${pair#*=}" "${out:-.}" </dev/null >/dev/null 2>"$work/stderr"); then
        fail "$where" "$shown -> making $name.pas for --uses failed: $(head -5 "$work/stderr")"
        return
      fi
      made["$dir|${name,,}"]="$outdir/$name.pas"
      say made "$where" "$name.pas first (quillon -q --unit $name ${pair#*=} ${out:-.}): the --uses of the next command reads it"
    fi
  done

  # Run it. Time stamps are coarse (a clock tick): the pause after the
  # stamp makes every unit the run writes newer than it.
  commands=$((commands + 1))
  touch "$dir/.stamp"
  sleep 0.05
  local status=0 expected=0
  (cd "$dir" && "$quillon" "${args[@]}" </dev/null >/dev/null 2>"$work/stderr") || status=$?
  # Exit status 2 where the docs say entries are skipped.
  if [[ "$comment" == *skipped* || "$comment" == *"exit status 2"* ]]; then expected=2; fi
  if [ "$status" -ne "$expected" ]; then
    fail "$where" "$shown -> exit status $status, not $expected: $(head -5 "$work/stderr")"
    return
  fi
  if grep -q '^quillon: warning:' "$work/stderr"; then
    fail "$where" "$shown -> warns: $(grep '^quillon: warning:' "$work/stderr" | head -3)"
    return
  fi
  local -a written=()
  mapfile -t written < <(find "$dir" -type f -name '*.pas' -newer "$dir/.stamp" | LC_ALL=C sort)
  if ((info)); then
    if ((${#written[@]})); then fail "$where" "$shown -> wrote units"; else say ok "$where" "$shown -> writes no units"; fi
    return
  fi
  if ((${#written[@]} == 0)); then fail "$where" "$shown -> wrote no unit"; return; fi
  local file
  for file in "${written[@]}"; do
    name="${file##*/}"; name="${name%.pas}"
    made["$dir|${name,,}"]="$file"
  done

  # The units to hand fpc: those written, and those of earlier commands in
  # the folder that they use (the SDK's unit, a --uses unit), through every
  # unit used in turn. The bridge's units are the stand-ins.
  if ((${#bridges[@]})); then stand_ins_for "${bridges[@]}"; else stand_ins_for; fi
  local -A standin=() need=()
  for file in "$stand_folder"/*.pas; do name="${file##*/}"; name="${name%.pas}"; standin[${name,,}]=1; done
  local -a queue=("${written[@]}") missing=()
  local edges="$work/edges" used lc
  : > "$edges"
  for file in "${written[@]}"; do name="${file##*/}"; name="${name%.pas}"; need[${name,,}]="$file"; done
  while ((${#queue[@]})); do
    local -a batch=("${queue[@]}")
    queue=()
    while read -r name used; do
      lc="${used,,}"
      [ -n "${standin[$lc]+x}" ] && continue
      printf '%s %s\n' "$name" "$used" >> "$edges"
      [ -n "${need[$lc]+x}" ] && continue
      if [ -n "${made[$dir|$lc]+x}" ]; then
        need[$lc]="${made[$dir|$lc]}"
        queue+=("${made[$dir|$lc]}")
      else
        need[$lc]=""
        missing+=("$used")
      fi
    done < <(unit_uses "${batch[@]}")
  done

  local what="${#written[@]} unit"; ((${#written[@]} == 1)) || what+="s"
  if [ -z "$unit" ] && ((each == 0)); then
    # A unit per class: units of classes that name each other use each other,
    # which no Object Pascal compiler takes (the README says to convert such
    # a library with --unit), and they use units of classes the run did not
    # convert. Only a set free of both is compiled; the others are checked
    # to have run.
    if ! tsort "$edges" >/dev/null 2>&1; then
      say ok "$where" "$shown -> $what written; not compiled: per-class units that use each other in a cycle"
      return
    fi
    if ((${#missing[@]})); then
      say ok "$where" "$shown -> $what written; not compiled: they use units no command wrote (${missing[*]:0:3} ...)"
      return
    fi
  elif ((${#missing[@]})); then
    fail "$where" "$shown -> its units use ${missing[*]}, which no command before it in \"$section\" wrote"
    return
  fi

  # Compile a program that uses every unit written, against the stand-ins.
  local cdir="$work/compile/$((++compiles))"
  mkdir -p "$cdir/out"
  for file in "${need[@]}"; do copy_unit "$file" "$cdir/$(basename "$file")"; done
  {
    printf 'program check;\n\nuses\n'
    for ((i = 0; i < ${#written[@]}; i++)); do
      name="$(LC_ALL=C grep -a -m1 '^unit ' "${written[i]}" | LC_ALL=C sed -E 's/^unit //; s/;\r?$//')"
      printf '  %s%s\n' "$name" "$( ((i + 1 < ${#written[@]})) && echo , || echo ';')"
    done
    printf '\nbegin\nend.\n'
  } > "$cdir/check.pas"
  if ! (cd "$cdir" && fpc -Mdelphi -Fu"$stand_folder" -Fu"$cdir" -FU"$cdir/out" -FE"$cdir/out" check.pas \
          </dev/null >"$cdir/fpc.log" 2>&1); then
    fail "$where" "$shown -> its units do not compile (fpc):"
    grep -E '(Error|Fatal):' "$cdir/fpc.log" | head -20 | sed 's/^/           /'
    return
  fi
  say ok "$where" "$shown -> compiled $what"
}

mapfile -t records < <(readme_commands; manual_commands)
for record in "${records[@]}"; do
  IFS=$'\x1f' read -r where section kind comment text <<< "$record"
  case "$kind" in
    quillon) run_command "$where" "$section" "$comment" "$text" quillon ;;
    run.sh) run_command "$where" "$section" "$comment" "$text" "bash scripts/run.sh" ;;
    *) say 'not run' "$where" "$text -> not a quillon command" ;;
  esac
done

if ((commands == 0 && failures == 0)); then
  echo "FAIL: no quillon command found in README.md or doc/quillon.1 (did their layout change?)"
  exit 1
fi
if ((failures)); then
  echo "FAIL: $failures documented command(s) failed (lines above)"
  exit 1
fi
echo "all $commands documented commands ran; $compiles unit sets compiled"

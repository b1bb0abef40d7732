#!/usr/bin/env bash
# The folders are floors: each may include only its own headers and those of
# the floors below it (support < classfile < generator; support < archive;
# the frontend uses them all). A header of a higher floor pulled in below is
# an arrow against the layers.
set -euo pipefail
src="$(cd "$(dirname "$0")/../src" && pwd)"
declare -A allowed=(
  [support]="support"
  [classfile]="support classfile"
  [archive]="support archive"
  [generator]="support classfile generator"
  [frontend]="support classfile archive generator frontend"
)
status=0
for floor in "${!allowed[@]}"; do
  while IFS=: read -r file included; do
    folder="${included%%/*}"
    case " ${allowed[$floor]} " in
      *" $folder "*) ;;
      *) echo "layers: $file includes $included" >&2; status=1 ;;
    esac
  done < <(grep -o '#include "[a-z_]*/[a-z_.]*"' "$src/$floor"/* | sed -E 's/#include "(.*)"/\1/')
done
exit $status

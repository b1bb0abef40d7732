#!/usr/bin/env bash
# The folders are floors: each may include only its own headers and those of
# the floors below it (platform < support < classfile < generator; support <
# archive; the frontend uses them all). A header of a higher floor pulled in
# below is an arrow against the layers. The platform floor alone speaks to
# the operating system: a system header included anywhere else is a call
# into the system that a second system would have to hunt for.
set -euo pipefail
src="$(cd "$(dirname "$0")/../src" && pwd)"
declare -A allowed=(
  [platform]="platform"
  [support]="platform support"
  [classfile]="platform support classfile"
  [archive]="platform support archive"
  [generator]="platform support classfile generator"
  [frontend]="platform support classfile archive generator frontend"
)
status=0
for floor in "${!allowed[@]}"; do
  while IFS=: read -r file included; do
    folder="${included%%/*}"
    case " ${allowed[$floor]} " in
      *" $folder "*) ;;
      *) echo "layers: $file includes $included" >&2; status=1 ;;
    esac
  done < <(grep -ro '#include "[a-z_]*/[a-z_.]*"' "$src/$floor" | sed -E 's/#include "(.*)"/\1/')
done
# Headers of the system and of the C library's system side; <filesystem>
# too, whose paths are the system's encoding rather than the program's text.
system_headers='unistd\.h|fcntl\.h|sys/[a-z_/]*\.h|dlfcn\.h|pthread\.h|csignal|signal\.h|malloc\.h|langinfo\.h|locale\.h|clocale|cerrno|errno\.h|dirent\.h|filesystem|ctime|time\.h|windows\.h|io\.h|fcntl|direct\.h'
while IFS= read -r hit; do
  echo "layers: $hit: only src/platform speaks to the system" >&2
  status=1
done < <(grep -rEn "#include <($system_headers)>" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")
exit $status

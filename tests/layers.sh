#!/usr/bin/env bash
# The folders are floors: each may include only its own headers and those of
# the floors below it (platform < support < classfile < generator; support <
# archive; the frontend uses them all). Inside the generator the subfolders
# are floors too: types < naming < members < unit. A header of a higher floor
# pulled in below is an arrow against the layers. A folder is named by its
# path under src/, and a row that allows a folder allows its subfolders.
# The platform floor alone speaks to the operating system: a system header
# included anywhere else is a call into the system that a second system would
# have to hunt for.
set -euo pipefail
src="$(cd "$(dirname "$0")/../src" && pwd)"
below_generator="platform support classfile"
declare -A allowed=(
  [platform]="platform"
  [platform/posix]="platform"
  [platform/win32]="platform"
  [support]="platform support"
  [classfile]="platform support classfile"
  [archive]="platform support archive"
  [generator/types]="$below_generator generator/types"
  [generator/naming]="$below_generator generator/types generator/naming"
  [generator/members]="$below_generator generator/types generator/naming generator/members"
  [generator/unit]="$below_generator generator/types generator/naming generator/members generator/unit"
  [frontend]="platform support classfile archive generator frontend"
)
status=0
# Every folder that holds sources is a floor: one without a row would go
# unchecked.
while IFS= read -r folder; do
  if [[ -z "${allowed[$folder]+set}" ]]; then
    echo "layers: src/$folder has no floor in tests/layers.sh" >&2
    status=1
  fi
done < <(find "$src" -mindepth 2 -type f -printf '%h\n' | sed "s|^$src/||" | sort -u)
for floor in "${!allowed[@]}"; do
  [[ -d "$src/$floor" ]] || continue
  files=()
  while IFS= read -r -d '' file; do files+=("$file"); done \
    < <(find "$src/$floor" -maxdepth 1 -type f -print0)
  [[ ${#files[@]} -gt 0 ]] || continue
  while IFS=: read -r file included; do
    folder="${included%/*}"
    ok=0
    for floor_allowed in ${allowed[$floor]}; do
      case "$folder/" in
        "$floor_allowed"/*) ok=1 ;;
      esac
    done
    if [[ $ok -eq 0 ]]; then
      echo "layers: ${file#"$src"/} includes $included" >&2
      status=1
    fi
  done < <(grep -HoE '#include "[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*/[A-Za-z0-9_.]+"' "${files[@]}" \
             | sed -E 's/#include "(.*)"/\1/')
done
# Headers of the system and of the C library's system side; <filesystem>
# too, whose paths are the system's encoding rather than the program's text.
system_headers='unistd\.h|fcntl\.h|sys/[a-z_/]*\.h|dlfcn\.h|pthread\.h|csignal|signal\.h|malloc\.h|langinfo\.h|locale\.h|clocale|cerrno|errno\.h|dirent\.h|filesystem|ctime|time\.h|windows\.h|io\.h|direct\.h'
while IFS= read -r hit; do
  echo "layers: ${hit#"$src"/}: only src/platform speaks to the system" >&2
  status=1
done < <(grep -rEn "#include <($system_headers)>" "$src" --include='*.h' --include='*.cpp' | grep -v "^$src/platform/")
exit $status

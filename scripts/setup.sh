#!/usr/bin/env bash
# Installs the Debian packages Quillon needs. Does nothing for those already there.
#   scripts/setup.sh          what building and running need
#   scripts/setup.sh --test   that, plus the tools of the test suite, the fuzzers and
#                             the benchmark (JDK, Free Pascal, clang, GoogleTest, ...)
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libzip-dev libdeflate-dev zlib1g-dev libmd-dev libjemalloc-dev)
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev zip unzip time strace default-jdk-headless fp-compiler clang libclang-rt-14-dev
             libokhttp-java libguava-java
             libguice-java libcommons-lang3-java libmaven3-core-java libmaven-resolver-java)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

#!/usr/bin/env bash
# Benchmarks Quillon on all classes of java.base, and on the classes of seven
# JDK modules, against two floors (inflating only: unzip -p; writing the same
# unit files only: tar -x) and the peer (javap -v, java.base only), and prints
# the figures, the system calls per unit, and whether each target holds.
#   bench/run.sh                 5 rounds, the peer in 1 of them
#   BENCH_ROUNDS=3 bench/run.sh  (other settings: see bench/README.md)
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

flags="-O2 -DNDEBUG"
bench_setup
echo "bench: building quillon in $bench_dir ($flags)" >&2
bench_build "$bench_dir" "$flags"
bench_java_base_jar
bench_jdk_jar

exec python3 "$root/bench/bench.py" --quillon "$bench_dir/quillon" --do-nothing "$bench_dir/quillon_do_nothing" \
     --save-floor "$bench_dir/quillon_save_floor" --page-touch "$bench_dir/quillon_page_touch" \
     --jar "$java_base_jar" --jar "$jdk_jar" --work "$bench_dir/work" --javap "$jdk_home/bin/javap" --flags "$flags"

#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each one; extra arguments name the ones to run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/bench"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF -DZM_BENCH=ON
cmake --build "$build" -j "$jobs"
shopt -s nullglob
for program in "$build"/bench/bench_*; do
  name=${program##*/bench_}
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name"
  "$program"
done

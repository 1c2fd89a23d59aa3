#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on its seed corpus for
# FUZZ_SECONDS (default 30); fails on any finding.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 zm_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON
cmake --build "$build" -j "$jobs"
seconds=${FUZZ_SECONDS:-30}
shopt -s nullglob
for program in "$build"/tests/fuzz/fuzz_*; do
  name=${program##*/fuzz_}
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  corpus="$root/tests/fuzz/corpus/$name"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus/." "$work/"
  echo "== fuzz $name for ${seconds}s"
  "$program" -max_total_time="$seconds" -print_final_stats=1 "$work" 2>&1 | tail -n 20
  rm -rf "$work"
done

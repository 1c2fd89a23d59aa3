#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on a copy of its seed
# corpus for FUZZ_SECONDS (default 30), as many at once as there are jobs;
# fails on any finding, after running the others. As in the test build, a
# UBSan report stops the target and is a finding. Findings are kept in
# build/fuzz/findings.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/fuzz"
CC=clang-14 CXX=clang++-14 zm_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON
# Only the fuzz targets and the libraries under them: the programs are not needed here.
cmake --build "$build" -j "$jobs" --target zm_fuzz_targets
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seconds=${FUZZ_SECONDS:-30}
findings="$build/findings"
mkdir -p "$findings"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs one target on a copy of its corpus; the log ends with its verdict.
fuzz_one() {
  local name=$1 program=$2 work
  work=$(mktemp -d)
  [[ -d "$root/tests/fuzz/corpus/$name" ]] && cp -r "$root/tests/fuzz/corpus/$name/." "$work/"
  if "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$name-" "$work" \
      >"$logs/$name.log" 2>&1; then
    echo passed >"$logs/$name.verdict"
  else
    echo failed >"$logs/$name.verdict"
  fi
  rm -rf "$work"
}

names=()
shopt -s nullglob
for program in "$build"/tests/fuzz/fuzz_*; do
  name=${program##*/fuzz_}
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  echo "== fuzz $name for ${seconds}s"
  names+=("$name")
  fuzz_one "$name" "$program" &
done
wait

failed=()
for name in "${names[@]}"; do
  if [[ "$(cat "$logs/$name.verdict" 2>/dev/null)" == passed ]]; then
    echo "== fuzz $name: passed"
    tail -n 12 "$logs/$name.log"
  else
    echo "== fuzz $name: FINDING (input kept in $findings)"
    tail -n 60 "$logs/$name.log"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi

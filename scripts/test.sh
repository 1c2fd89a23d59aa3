#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every
# test. Extra arguments go to ctest (for example -R MapFiles) and run only
# those tests; without them a soak of the server under hostile clients in
# the same build (ZM_SOAK_SECONDS, default 30) and every fuzz target on its
# seed corpus (FUZZ_SECONDS each, default 30) run first, 0 skipping either,
# and the run fails when one of them failed. The CTest summary comes last.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/asan"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
if ((!$#)); then
  soak=${ZM_SOAK_SECONDS:-30}
  if [[ "$soak" != 0 ]]; then
    echo "== soak of the server for ${soak}s"
    "$build/bench/bots/server_soak" --seconds "$soak" || failed+=(soak)
  fi
  fuzz=${FUZZ_SECONDS:-30}
  if [[ "$fuzz" != 0 ]]; then
    FUZZ_SECONDS=$fuzz bash "$root/scripts/fuzz.sh" || failed+=(fuzzing)
  fi
fi
cd "$build"
ctest --output-on-failure --timeout 300 -j "$jobs" "$@"
if ((${#failed[@]})); then
  echo "test: ${failed[*]} failed (see above)"
  exit 1
fi

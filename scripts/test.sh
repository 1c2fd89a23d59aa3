#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every test.
# Extra arguments go to ctest (for example -R MapFiles).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/asan"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure --timeout 300 -j "$jobs" "$@"

#!/usr/bin/env bash
# Builds the tests of the components with worker threads under ThreadSanitizer
# (the areas labelled "threads") and runs them; a reported race fails its test
# (the options and suppressions are the tests' own, see tests/tsan.supp).
# Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/tsan"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Debug -DZM_TSAN=ON -DZM_CLIENT=ON
# A folder configured before the client's threaded parts joined the race build.
if grep -q '^ZM_CLIENT:BOOL=OFF' "$build/CMakeCache.txt"; then cmake "$build" -DZM_CLIENT=ON; fi
cmake --build "$build" -j "$jobs" --target zm_threaded_tests
cd "$build"
ctest --output-on-failure --timeout 600 -j "$jobs" -L threads "$@"

#!/usr/bin/env bash
# Builds the tests of the components with worker threads under ThreadSanitizer
# (the areas labelled "threads") and runs them; a reported race fails its test
# (the options and suppressions are the tests' own, see tests/tsan.supp).
# Extra arguments go to ctest; "--build" only builds them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/tsan"
# With the sanitizer build beside it (as in a full scripts/test.sh run), the
# race build takes the generated files and the generator programs its tests
# run from there, after that build has brought them up to date; without it,
# it makes them itself.
donor=""
if [[ -f "$root/build/asan/build.ninja" ]]; then donor="$root/build/asan"; fi
options=(-DCMAKE_BUILD_TYPE=Debug -DZM_TSAN=ON -DZM_CLIENT=ON -DZM_WERROR=ON -DZM_GENERATED_FROM="$donor")
# clang compiles the race build with the precompiled headers, lld and the
# test areas' unity batches, which gcc gets none of. A folder keeps the
# compiler of its first configure, so one made with another compiler is
# configured again from scratch (and compiled again in full).
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ -f "$build/build.ninja" && "$compiler" != *clang++-14 ]]; then
  echo "tsan: $build was configured with ${compiler:-another compiler}; the race build compiles with clang-14 now, configuring it again from scratch"
  CC=clang-14 CXX=clang++-14 cmake --fresh -S "$root" -B "$build" -G Ninja "${options[@]}"
fi
CC=clang-14 CXX=clang++-14 zm_configure "$build" "${options[@]}"
zm_werror "$build"
# A folder configured before the client's threaded parts joined the race build.
if grep -q '^ZM_CLIENT:BOOL=OFF' "$build/CMakeCache.txt"; then cmake "$build" -DZM_CLIENT=ON; fi
# The sanitizer build came or went since the folder was configured.
if [[ "$(sed -n 's/^ZM_GENERATED_FROM:[A-Z]*=//p' "$build/CMakeCache.txt")" != "$donor" ]]; then
  cmake "$build" -DZM_GENERATED_FROM="$donor"
fi
cmake --build "$build" -j "$jobs" --target zm_threaded_tests
if [[ "${1:-}" == --build ]]; then exit 0; fi
cd "$build"
zm_suite_mode "$@"
# Several of these suites wait on a real server or a peer's time-out: one
# suite more than there are cores keeps the processors busy through them.
ctest --output-on-failure --timeout 600 -j "$((jobs + 1))" -L threads "$@"

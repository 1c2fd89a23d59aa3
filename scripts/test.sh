#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer configuration and runs every
# test. Extra arguments go to ctest (for example -R MapFiles) and run only
# those tests; without them a soak of the server under hostile clients in
# the same build (ZM_SOAK_SECONDS, default 30), every fuzz target on its
# seed corpus (for its seconds in tests/fuzz/fuzz_seconds.txt, or FUZZ_SECONDS
# each) run first; every file, the tests and benchmarks with them, is
# compiled by g++ with the Release options, syntax only (ZM_GCC, default 1),
# and the race build made, both beside the tests at the lowest priority; the
# threaded components' tests under ThreadSanitizer (ZM_TSAN, default 1) run
# last; 0 skips each, and the run fails when one of them failed. The CTest
# summary comes after the tests, then what the compiles printed, and last one
# line with the time each phase took (each phase also says its seconds as it
# ends).
# "--tsan [ctest args]" runs only the race tests (scripts/tsan.sh).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [[ "${1:-}" == --tsan ]]; then
  shift
  exec bash "$root/scripts/tsan.sh" "$@"
fi

phases=()
phase_start=$SECONDS
# Ends the phase under way: its name and seconds join the closing line.
end_phase() {
  phases+=("$1 $((SECONDS - phase_start))s")
  echo "== phase $1: $((SECONDS - phase_start))s"
  phase_start=$SECONDS
}
print_phases() {
  local line="" phase
  for phase in "${phases[@]}"; do line+="${line:+, }$phase"; done
  echo "phases: ${line:-none}; total ${SECONDS}s"
}
trap print_phases EXIT

bash "$root/scripts/setup.sh"
end_phase install
build="$root/build/asan"
zm_configure_sanitizer "$build"
cmake --build "$build" -j "$jobs"
end_phase "configure and build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
if ((!$#)); then
  soak=${ZM_SOAK_SECONDS:-30}
  if [[ "$soak" != 0 ]]; then
    echo "== soak of the server for ${soak}s"
    "$build/bench/bots/server_soak" --seconds "$soak" || failed+=(soak)
    end_phase soak
  fi
  if [[ "${FUZZ_SECONDS:-}" != 0 ]]; then
    bash "$root/scripts/fuzz.sh" || failed+=(fuzzing)
    end_phase fuzzing
  fi
fi
# The release compiler's check and the race build only compile. They run
# beside the tests at the lowest priority, so they take the processor time the
# tests leave while they wait (on a peer's time-out, a stand-in service, a
# private display starting) and give it back whenever a test wants it; what
# they print comes after the tests, and the race tests after that.
compiles=""
compiles_log="$root/build/compiles.log"
compiles_failed="$root/build/compiles.failed"
compile_checks() {
  local started=$SECONDS
  renice -n 19 -p "$BASHPID" >/dev/null || true
  if [[ "${ZM_GCC:-1}" != 0 ]]; then
    # Compiled, not run: the libraries, the programs, the tests and the
    # benchmarks must keep compiling with the release compiler, whose overload
    # rules are not clang's. Its front end alone finds that (-fsyntax-only, every
    # template instantiated); the optimiser and the links took two thirds of
    # the time and found nothing more.
    echo "== every file with g++ (Release options, syntax only)"
    if CC=gcc CXX=g++ zm_configure "$root/build/gcc" -DCMAKE_BUILD_TYPE=Release -DZM_BENCH=ON -DZM_WERROR=ON &&
      zm_werror "$root/build/gcc" &&
      python3 "$root/cmake/zm_syntax_check.py" "$root/build/gcc" --jobs "$jobs"; then :; else echo "g++ check" >>"$compiles_failed"; fi
    echo "== g++ check: $((SECONDS - started))s beside the tests"
  fi
  if [[ "${ZM_TSAN:-1}" != 0 ]]; then
    echo "== the race build"
    env -u ASAN_OPTIONS -u UBSAN_OPTIONS bash "$root/scripts/tsan.sh" --build || echo "race build" >>"$compiles_failed"
    echo "== race build: $((SECONDS - started))s beside the tests, with the g++ check"
  fi
}
if ((!$#)) && [[ "${ZM_GCC:-1}" != 0 || "${ZM_TSAN:-1}" != 0 ]]; then
  rm -f "$compiles_failed"
  compile_checks >"$compiles_log" 2>&1 &
  compiles=$!
fi
cd "$build"
zm_suite_mode "$@"
status=0
stamp=$(mktemp)
# Some suites spend part of their time waiting (on a peer's time-out, a stand-in
# service, a private display starting): one suite more than there are cores
# keeps the processors busy through those waits.
ctest --output-on-failure --timeout 300 -j "$((jobs + 1))" "$@" || status=$?
# The Windows device test under Wine keeps its tally in a file ctest does not show.
wine_report="$build/tests/d3d11_windows/last_run.txt"
if [[ -f "$wine_report" && "$wine_report" -nt "$stamp" ]]; then
  echo "Direct3D 11 device under Wine: $(tail -n 1 "$wine_report")"
fi
rm -f "$stamp"
end_phase tests
if [[ -n "$compiles" ]]; then
  # They record what failed themselves; a status of their own is a stop halfway.
  wait "$compiles" || failed+=("the compiles beside the tests")
  cat "$compiles_log"
  if [[ -f "$compiles_failed" ]]; then mapfile -t -O "${#failed[@]}" failed <"$compiles_failed"; fi
  end_phase "the compiles' rest"
  if [[ "${ZM_TSAN:-1}" != 0 ]] && ! grep -qx "race build" "$compiles_failed" 2>/dev/null; then
    echo "== threaded components under ThreadSanitizer"
    # The sanitizer options of this build are not the race build's.
    env -u ASAN_OPTIONS -u UBSAN_OPTIONS bash "$root/scripts/tsan.sh" || failed+=("data races")
    end_phase "data races"
  fi
fi
if ((${#failed[@]})); then
  echo "test: ${failed[*]} failed (see above)"
  exit 1
fi
exit "$status"

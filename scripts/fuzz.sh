#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each on a copy of its seed
# corpus for its seconds in tests/fuzz/fuzz_seconds.txt (15 for a target the
# file does not name), or for FUZZ_SECONDS each when that is set, the longest
# first, as many at once as there are jobs; fails on any finding, after
# running the others. As in the test build, a
# UBSan report stops the target and is a finding. Findings are kept in
# the build folder's "findings".
# The targets are built in the test build (build/asan, as scripts/test.sh
# configures it), which compiles the library files they link
# (tests/fuzz/linked_sources.txt) at -O1 with coverage instrumentation for its
# tests too: after scripts/test.sh has built it, only the targets themselves
# are left to build. "--apart" builds them in a build of their own at -O2
# (build/fuzz) instead, which compiles only the listed files; when it fails
# with them, every file is built in build/fuzz-all and the targets run from
# there.
# "--sources" builds every file and rewrites the list.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
list="$root/tests/fuzz/linked_sources.txt"

# Configures and builds the fuzz targets of a build of their own in <dir> with the given options.
build_targets() {
  local dir=$1; shift
  CC=clang-14 CXX=clang++-14 zm_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZM_FUZZ=ON -DZM_WERROR=ON "$@" &&
    zm_werror "$dir" &&
    # Only the fuzz targets and the libraries under them: the programs are not needed here.
    cmake --build "$dir" -j "$jobs" --target zm_fuzz_targets
}
# The list of the files the targets of <dir> link, with its heading.
write_list() {
  { sed -n '/^#/p' "$list"; python3 "$root/cmake/zm_fuzz_sources.py" "$1" --root "$root"; } >"$list.new"
  mv "$list.new" "$list"
}

if [[ "${1:-}" == --sources ]]; then
  build_targets "$root/build/fuzz-all" -DZM_FUZZ_LINKED_ONLY=OFF
  write_list "$root/build/fuzz-all"
  echo "fuzz: $(grep -vc '^#' "$list") files listed in ${list#"$root"/}"
  exit 0
fi
build_start=$SECONDS
if [[ "${1:-}" == --apart ]]; then
  shift
  build="$root/build/fuzz"
  if ! build_targets "$build"; then
    echo "fuzz: the build with only the listed library files failed; building every file (a missing symbol means"
    echo "fuzz: the list is out of date: bash scripts/fuzz.sh --sources rewrites it)"
    build="$root/build/fuzz-all"
    build_targets "$build" -DZM_FUZZ_LINKED_ONLY=OFF
  fi
else
  build="$root/build/asan"
  zm_configure_sanitizer "$build"
  if ! cmake --build "$build" -j "$jobs" --target zm_fuzz_targets; then
    echo "fuzz: building the targets in ${build#"$root"/} failed (a build/asan configured with another compiler than clang has none)"
    exit 1
  fi
fi
echo "fuzz: build ${build#"$root"/} took $((SECONDS - build_start))s"
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Each target's seconds: a share of the whole by how long it kept finding new
# code on its corpus, none under 10.
declare -A share=()
while read -r name value; do
  [[ -n "$name" && "$name" != \#* ]] && share[$name]=$value
done <"$root/tests/fuzz/fuzz_seconds.txt"
seconds_of() {
  local value=${FUZZ_SECONDS:-${share[$1]:-15}}
  echo "$value"
}
findings="$build/findings"
mkdir -p "$findings"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs one target on a copy of its corpus; the log ends with its verdict.
fuzz_one() {
  local name=$1 program=$2 seconds=$3 work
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
# The longest first, so that the last ones to start are short and the jobs end together.
mapfile -t order < <(for program in "$build"/tests/fuzz/fuzz_*; do
  name=${program##*/fuzz_}
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "$(seconds_of "$name") $name"
done | sort -k1,1nr -k2,2)
for line in "${order[@]}"; do
  seconds=${line%% *} name=${line#* }
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  echo "== fuzz $name for ${seconds}s"
  names+=("$name")
  fuzz_one "$name" "$build/tests/fuzz/fuzz_$name" "$seconds" &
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

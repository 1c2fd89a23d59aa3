# Shared by the build scripts: source it, then call zm_configure <dir> <cmake args...>.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Precompiled headers are cached like any object (their files' defines and
# times do not change them); the files that include one hit the cache when its
# bytes are the same.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
jobs=${ZM_JOBS:-$(nproc 2>/dev/null || echo 2)}

zm_configure() {
  local dir=$1; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
  fi
}

# zm_seed_test_costs <build dir> <costs file>: CTest starts the suites it knows
# to be longest first, from the times of earlier runs. A fresh folder has none
# and would start them in declaration order, so a long suite declared late
# could run alone at the end: the processor seconds each suite took once (the
# costs file) stand in until the folder's own runs replace them.
zm_seed_test_costs() {
  local costs="$1/Testing/Temporary/CTestCostData.txt"
  if [[ ! -f "$costs" ]]; then
    mkdir -p "${costs%/*}"
    cp "$2" "$costs"
  fi
}

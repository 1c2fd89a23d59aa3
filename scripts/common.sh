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

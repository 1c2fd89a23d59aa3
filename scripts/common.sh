# Shared by the build scripts: source it, then call zm_configure <dir> <cmake args...>.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs=${ZM_JOBS:-$(nproc 2>/dev/null || echo 2)}

zm_configure() {
  local dir=$1; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
  fi
}

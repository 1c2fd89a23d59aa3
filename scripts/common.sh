# Shared by the build scripts: source it, then call zm_configure <dir> <cmake args...>.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Precompiled headers are cached like any object (their files' defines and
# times do not change them); the files that include one hit the cache when the
# checksum beside it (cmake/zm_pch.py) is the same, wherever it was made.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
export CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-1}
# The headers' texts lie in their cache folder (ZM_PCH_CACHE's default), whose
# path differs between machines; a text's name is made of its bytes and its
# meaning is in the checksum, so the cache's records leave it out, or a record
# made where the folder lay elsewhere would never match.
zm_pch_cache="${XDG_CACHE_HOME:-${HOME:-}/.cache}/zelmoran/pch"
case ":${CCACHE_IGNOREHEADERS:-}:" in
  *":$zm_pch_cache:"*) ;;
  *) export CCACHE_IGNOREHEADERS="${CCACHE_IGNOREHEADERS:+$CCACHE_IGNOREHEADERS:}$zm_pch_cache" ;;
esac
jobs=${ZM_JOBS:-$(nproc 2>/dev/null || echo 2)}

zm_configure() {
  local dir=$1; shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@"
  fi
}

# Warnings are errors in the builds the tests make (ZM_WERROR): a new one fails
# the build, the compiler's words naming its file and the warning. A folder
# configured before then is given the option here.
zm_werror() {
  if ! grep -q '^ZM_WERROR:BOOL=ON$' "$1/CMakeCache.txt" 2>/dev/null; then
    cmake "$1" -DZM_WERROR=ON >/dev/null
  fi
}

# The sanitizer build in <dir>, as scripts/test.sh tests it and scripts/fuzz.sh
# builds its targets in; clang compiles it in about half the time gcc takes.
zm_configure_sanitizer() {
  CC=clang-14 CXX=clang++-14 zm_configure "$1" -DCMAKE_BUILD_TYPE=Debug -DZM_SANITIZE=ON -DZM_WERROR=ON
  zm_werror "$1"
}

# With ctest arguments (-R, -L...) every suite is a test of its own, named
# after it; a full run groups them in batches (cmake/ZmSuiteTests.cmake).
zm_suite_mode() {
  if (($#)); then export ZM_TEST_SUITES=1; fi
}

#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs the
# outside services (accounts and their website) in the foreground at the
# repository root, keeping their state in "run/services/" unless --state or
# --database says otherwise. Arguments go to the program, so the
# administration verbs work through here too:
#   bash scripts/services.sh --add-player NAME
#   bash scripts/services.sh --approve CODE --player NAME
#
# An administration verb runs the program as it is built, without installing
# or building first, so that many of them can run at once; serving, or a
# first call, installs what is missing and builds.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$root/build/release"
verb=0
for arg in "$@"; do
  case "$arg" in
    --add-player|--add-instance|--add-publisher|--add-server|--approve|--ban|--unban|--drain-instance|--resume-instance) verb=1 ;;
  esac
done
if ((!verb)) || [[ ! -x "$build/services/zelmoran_services" ]]; then
  bash "$root/scripts/setup.sh"
  zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
  cmake --build "$build" -j "$jobs" --target zelmoran_services
fi
args=("$@")
given_state=0
for arg in "${args[@]}"; do
  [[ "$arg" == --state || "$arg" == --state=* ]] && given_state=1
done
cd "$root"
if ((given_state)); then
  exec "$build/services/zelmoran_services" "${args[@]}"
fi
mkdir -p "$root/run/services"
exec "$build/services/zelmoran_services" --state "$root/run/services" "${args[@]}"

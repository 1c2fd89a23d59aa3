#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the
# game client on this machine's display, from any folder: the client finds
# its data through the build. It runs at the repository root, so that maps a
# player saves by name land in its "maps/" as before. Arguments go to the client.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display here; start the dedicated server instead with: bash scripts/server.sh"
  exit 1
fi
bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran
cd "$root"
exec "$build/client/zelmoran" "$@"

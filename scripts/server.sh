#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the
# dedicated server in the foreground with its default configuration.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran_server
mkdir -p "$root/run"
# The server finds its assets ("assets/tutorial/...") in its working folder.
[ -e "$root/run/assets" ] || ln -s "$root/assets" "$root/run/assets"
cd "$root/run"
exec "$build/server/zelmoran_server" "$@"

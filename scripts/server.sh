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
# It plays the shipped maps the build writes into "maps/"; a folder of its own
# left there by an older run is kept beside it.
if [ -d "$root/run/maps" ] && [ ! -L "$root/run/maps" ]; then mv "$root/run/maps" "$root/run/maps.old"; fi
[ -e "$root/run/maps" ] || ln -s ../maps "$root/run/maps"
cd "$root/run"
exec "$build/server/zelmoran_server" "$@"

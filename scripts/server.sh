#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts the
# dedicated server in the foreground with its default configuration.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran_server
# The server keeps its configuration in its working folder, run/; it finds
# its assets and the shipped maps through the build, from any folder. The
# links an older version of this script made there are not needed any more.
mkdir -p "$root/run"
for link in "$root/run/assets" "$root/run/maps"; do
  if [ -L "$link" ]; then rm "$link"; fi
done
cd "$root/run"
exec "$build/server/zelmoran_server" "$@"

#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and runs the game
# client at the repository root, as run.sh does, with the arguments given, for
# example --version or --check-tutorial.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran
cd "$root"
exec "$build/client/zelmoran" "$@"

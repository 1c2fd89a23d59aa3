#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and plays on this
# machine, from any folder: the outside services (zelmoran_services on
# 127.0.0.1, state in "run/services/", log in "run/services/services.log")
# start in the background, and once they listen the game client starts on this
# machine's display, pointed at them; it finds its data through the build and
# runs at the repository root, so that maps a player saves by name land in its
# "maps/". The services stop when the client ends, Ctrl-C included. Arguments
# go to the client.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run: no display here; start the dedicated server instead with: bash scripts/server.sh"
  exit 1
fi
bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran zelmoran_services

state="$root/run/services"
log="$state/services.log"
mkdir -p "$state"
: > "$log"
cd "$root"
# Line-buffered, so that the ready line reaches the log as it is printed.
stdbuf -oL -eL "$build/services/zelmoran_services" --state "$state" >> "$log" 2>&1 &
services=$!
stop_services() {
  if kill -0 "$services" 2>/dev/null; then
    kill -TERM "$services" 2>/dev/null || true
    wait "$services" 2>/dev/null || true
  fi
}
trap stop_services EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

origin=""
for _ in $(seq 1 300); do
  origin=$(sed -n 's/^ready \(http[^ ]*\)$/\1/p' "$log" | head -n 1)
  [[ -n "$origin" ]] && break
  if ! kill -0 "$services" 2>/dev/null; then
    echo "run: zelmoran_services stopped before it listened; its log ($log):" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ -z "$origin" ]]; then
  echo "run: zelmoran_services did not say it was ready within 30 s; see $log" >&2
  exit 1
fi
echo "run: services ready at $origin (log: $log)"
echo "run: without a browser, make an account (it asks for a password) with: bash $root/scripts/services.sh --state $state --add-player NAME"
echo "run: a sign-in without a browser prints its code; approve it with: bash $root/scripts/services.sh --state $state --approve CODE --player NAME"

# Not exec: the trap must outlive the client to stop the services.
status=0
ZELMORAN_ACCOUNT_ORIGIN="$origin" ZELMORAN_WEBSITE_ORIGIN="$origin" ZELMORAN_PLAYER_WEBSITE_ORIGIN="" \
  ZELMORAN_UPDATE_ORIGIN="$origin" "$build/client/zelmoran" "$@" || status=$?
exit "$status"

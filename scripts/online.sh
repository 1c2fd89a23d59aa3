#!/usr/bin/env bash
# Online play on this machine or a LAN: builds the release configuration,
# starts zelmoran_services and two managed zelmoran_server instances that take
# their matches from it, and prints how to start clients. Everything stops on
# Ctrl-C. State and logs under "run/online/": the service's database in
# "services/", each instance's folder, outbox and log in "server-1/" and
# "server-2/", the instances' secrets in "instances" (readable by you only).
#
# On this machine (the default) everything listens on 127.0.0.1. For a LAN:
#   ZM_ONLINE_HOST=192.168.1.20 ZM_ONLINE_TLS_CERT=cert.pem ZM_ONLINE_TLS_KEY=key.pem bash scripts/online.sh
# serves the API over TLS on that address (the certificate's authority must
# be trusted by every machine that plays) and has the instances listen on it.
# ZM_ONLINE_PORT (8470) is the service's port; the instances use UDP
# ZM_ONLINE_GAME_PORT and the one after it (8310, 8311); ZM_ONLINE_MODES
# gives the modes of the two instances (default "casual_duel ranked_duel").
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
host="${ZM_ONLINE_HOST:-127.0.0.1}"
port="${ZM_ONLINE_PORT:-8470}"
game_port="${ZM_ONLINE_GAME_PORT:-8310}"
read -r -a modes <<< "${ZM_ONLINE_MODES:-casual_duel ranked_duel}"
cert="${ZM_ONLINE_TLS_CERT:-}"
key="${ZM_ONLINE_TLS_KEY:-}"
loopback=1
case "$host" in 127.*|localhost|::1) ;; *) loopback=0 ;; esac
if ((!loopback)) && [[ -z "$cert" || -z "$key" ]]; then
  echo "online: a LAN address needs ZM_ONLINE_TLS_CERT and ZM_ONLINE_TLS_KEY (the API is plain HTTP on 127.0.0.1 only)" >&2
  exit 2
fi
if ((${#modes[@]} != 2)); then
  echo "online: ZM_ONLINE_MODES names the modes of the two instances, such as \"casual_duel ranked_duel\"" >&2
  exit 2
fi

bash "$root/scripts/setup.sh"
build="$root/build/release"
zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
cmake --build "$build" -j "$jobs" --target zelmoran zelmoran_services zelmoran_server

base="$root/run/online"
state="$base/services"
mkdir -p "$state"
services_bin="$build/services/zelmoran_services"
services_args=(--state "$state")

# Each instance is registered once; its id, game address and secret are kept
# for the next start. A secret is printed by the service only when made.
registry="$base/instances"
touch "$registry"
chmod 600 "$registry"
for n in 1 2; do
  address="$host:$((game_port + n - 1))"
  if ! grep -q "^$n " "$registry"; then
    id=$(cat /proc/sys/kernel/random/uuid)
    out=$("$services_bin" "${services_args[@]}" --add-instance "$id" --address "$address")
    secret=$(sed -n 's/^secret //p' <<< "$out")
    echo "$n $id $address $secret" >> "$registry"
  elif ! grep -q "^$n [^ ]* $address " "$registry"; then
    echo "online: instance $n was registered with another address; remove run/online to start over" >&2
    exit 1
  fi
done

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

log="$state/services.log"
: > "$log"
listen=(--listen "$host:$port")
[[ -n "$cert" ]] && listen+=(--tls-cert "$cert" --tls-key "$key")
cd "$root"
stdbuf -oL -eL "$services_bin" "${services_args[@]}" "${listen[@]}" >> "$log" 2>&1 &
pids+=($!)
origin=""
for _ in $(seq 1 300); do
  origin=$(sed -n 's/^ready \(http[^ ]*\)$/\1/p' "$log" | head -n 1)
  [[ -n "$origin" ]] && break
  if ! kill -0 "${pids[0]}" 2>/dev/null; then
    echo "online: zelmoran_services stopped before it listened; its log ($log):" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -n "$origin" ]] || { echo "online: zelmoran_services did not become ready; see $log" >&2; exit 1; }

for n in 1 2; do
  read -r _ id address secret < <(grep "^$n " "$registry")
  folder="$base/server-$n"
  mkdir -p "$folder"
  # The server finds its maps and assets through its build; the links to the
  # checkout that earlier starts made here go.
  for data in assets maps; do
    if [[ -L "$folder/$data" ]]; then rm -f "$folder/$data"; fi
  done
  env=(ZELMORAN_MANAGED=1 ZELMORAN_REQUIRE_ACCOUNTS=1
       ZELMORAN_GAME_SERVER_ID="$id" ZELMORAN_GAME_SERVER_SECRET="$secret"
       ZELMORAN_API_ORIGIN="$origin" ZELMORAN_GAME_BACKEND_ORIGIN="$origin"
       ZELMORAN_GAME_STATE_DIRECTORY="$folder/state" ZELMORAN_MANAGED_MODE="${modes[$((n - 1))]}"
       ZELMORAN_MANAGED_CAPACITY=2 ZELMORAN_GAME_PORT="${address##*:}")
  # A backend on this machine is reached over plain HTTP only in the
  # loopback mode, which also keeps the game port on 127.0.0.1.
  ((loopback)) && env+=(ZELMORAN_DIAGNOSTIC_LOOPBACK=1)
  (cd "$folder" && exec env "${env[@]}" stdbuf -oL -eL "$build/server/zelmoran_server") > "$folder/server.log" 2>&1 &
  pids+=($!)
done

cat <<EOF
online: services at $origin (log: $log)
online: instances ${modes[0]} on $(sed -n 's/^1 [^ ]* \([^ ]*\) .*/\1/p' "$registry"), ${modes[1]} on $(sed -n 's/^2 [^ ]* \([^ ]*\) .*/\1/p' "$registry") (logs: run/online/server-1/server.log, server-2/server.log)

Make two players (each asks for a password):
  bash $root/scripts/services.sh --state $state --add-player Alice
  bash $root/scripts/services.sh --state $state --add-player Bob
Start each client in its own terminal, with its own settings folder so that
the two sign-ins stay apart:
  XDG_CONFIG_HOME=$base/client-1 ZELMORAN_ACCOUNT_ORIGIN=$origin ZELMORAN_WEBSITE_ORIGIN=$origin ZELMORAN_PLAYER_WEBSITE_ORIGIN= $build/client/zelmoran
  XDG_CONFIG_HOME=$base/client-2 ZELMORAN_ACCOUNT_ORIGIN=$origin ZELMORAN_WEBSITE_ORIGIN=$origin ZELMORAN_PLAYER_WEBSITE_ORIGIN= $build/client/zelmoran
Sign in, open the matchmaking page and search the same duel on both. A client
without a browser prints its device code; approve it with
  bash $root/scripts/services.sh --state $state --approve CODE --player Alice
Ctrl-C stops the services and the instances.
EOF
wait "${pids[0]}"

#!/usr/bin/env bash
# Lays out the programs of a build folder as an installed copy holds them, in
# a new folder: the client and the dedicated server, "assets/" (the
# checkout's, with the files the build generated over them) and "maps/" (the
# build's shipped maps). scripts/release.sh packs this folder.
#   bash scripts/program_folder.sh BUILD DEST
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:?usage: program_folder.sh BUILD DEST}
dest=${2:?usage: program_folder.sh BUILD DEST}
fail() {
  echo "program_folder: $*" >&2
  exit 1
}
for program in client/zelmoran server/zelmoran_server; do
  [[ -x "$build/$program" ]] || fail "$build has no $program; build it first"
done
[[ -d "$build/data/assets" && -d "$build/data/maps" ]] || fail "$build has no generated data in $build/data"
[[ ! -e "$dest" ]] || [[ -z "$(ls -A "$dest")" ]] || fail "$dest is not empty"
mkdir -p "$dest"
# Links are followed: an installed copy holds files and folders only.
cp -L "$build/client/zelmoran" "$build/server/zelmoran_server" "$dest/"
cp -RL "$root/assets" "$dest/assets"
cp -RL "$build/data/assets/." "$dest/assets/"
mkdir -p "$dest/maps"
if [[ -d "$root/maps" ]]; then cp -RL "$root/maps/." "$dest/maps/"; fi
cp -RL "$build/data/maps/." "$dest/maps/"

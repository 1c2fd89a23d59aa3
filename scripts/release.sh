#!/usr/bin/env bash
# Makes a release of the client and publishes it into a releases folder that
# `zelmoran_services --releases-dir DIR` serves to installed copies.
#
#   bash scripts/release.sh --new-key FILE
#       writes a new 3072-bit RSA release key to FILE (owner-only) and its
#       public half, the base64 DER a client build trusts, to FILE.pub.
#   bash scripts/release.sh VERSION --key FILE [--releases-dir DIR]
#                           [--sequence N] [--days D] [--build DIR | --program DIR]
#       builds the Release client of VERSION trusting FILE's key, packs
#       "Zelmoran-VERSION-full.nupkg" and signs the catalog over it;
#       --program packs a program folder built already (one whose client
#       trusts FILE's key; scripts/program_folder.sh lays one out from a
#       build) instead of building one.
#
# The releases folder holds "packages/<package>" and the signed catalog
# "updates/<platform>/stable". The catalog's sequence defaults to the
# seconds since 1970, so each release follows the one before.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fail() {
  echo "release: $*" >&2
  exit 1
}

if [[ "${1:-}" == --new-key ]]; then
  key=${2:-}
  [[ -n "$key" ]] || fail "--new-key needs a file"
  [[ ! -e "$key" ]] || fail "$key exists already; a release key is never overwritten"
  (umask 077 && openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out "$key" 2>/dev/null) ||
    fail "could not write $key"
  openssl pkey -in "$key" -pubout -outform DER 2>/dev/null | base64 -w 0 >"$key.pub"
  echo >>"$key.pub"
  echo "release key: $key (keep it outside the repository); public half: $key.pub"
  echo "clients trust it when built with -DZM_RELEASE_KEY_FILE=$key.pub"
  exit 0
fi

version=${1:-}
[[ -n "$version" && "$version" != --* ]] || fail "usage: release.sh VERSION --key FILE [--releases-dir DIR] [--sequence N] [--days D] [--build DIR]"
shift
key=""
releases="$root/run/releases"
sequence=$(date +%s)
days=30
build=""
program=""
while (($#)); do
  case "$1" in
    --key) key=${2:-}; shift 2 ;;
    --releases-dir) releases=${2:-}; shift 2 ;;
    --sequence) sequence=${2:-}; shift 2 ;;
    --days) days=${2:-}; shift 2 ;;
    --build) build=${2:-}; shift 2 ;;
    --program) program=${2:-}; shift 2 ;;
    *) fail "unknown argument $1" ;;
  esac
done
# The version becomes part of the package's file name and of a C string.
[[ "$version" =~ ^[A-Za-z0-9.+-]{1,100}$ ]] || fail "a version is 1 to 100 letters, digits, dots, plus signs and hyphens"
[[ -n "$key" && -f "$key" ]] || fail "--key FILE: the private release key (make one with --new-key)"
[[ "$sequence" =~ ^[1-9][0-9]{0,18}$ ]] || fail "--sequence is a number from 1"
[[ "$days" =~ ^[1-9][0-9]?$|^[1-2][0-9][0-9]$|^3[0-5][0-9]$|^36[0-6]$ ]] || fail "--days is 1 to 366"
case "$key" in "$root"/*) echo "release: warning: $key lies inside the repository" >&2 ;; esac

public=$(openssl pkey -in "$key" -pubout -outform DER 2>/dev/null | base64 -w 0) || fail "$key is not a private key"
bits=$(openssl pkey -in "$key" -noout -text 2>/dev/null | sed -n 's/.*Private-Key: (\([0-9]*\) bit.*/\1/p')
[[ "$bits" == 3072 ]] || fail "$key is not a 3072-bit RSA key"

given=${program:+yes}
if [[ -z "$program" ]]; then
  bash "$root/scripts/setup.sh"
  [[ -n "$build" ]] || build="$root/build/release-$version"
  mkdir -p "$build"
  printf '%s\n' "$public" >"$build/release-key.pub"
  zm_configure "$build" -DCMAKE_BUILD_TYPE=Release -DZM_TESTS=OFF
  cmake "$build" -DZM_CLIENT_VERSION="$version" -DZM_RELEASE_KEY_FILE="$build/release-key.pub" >/dev/null
  cmake --build "$build" -j "$jobs" --target zelmoran
fi

# The program folder as an installation holds it: the programs, their data
# and "sq.version" with the version on its first line. Links are followed:
# a package holds files and folders only.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
folder="$staging/Zelmoran"
if [[ -n "$given" ]]; then
  mkdir -p "$folder"
  cp -RL "$program/." "$folder/"
  [[ -x "$folder/zelmoran" && -d "$folder/assets" ]] || fail "$program holds no zelmoran and assets/"
else
  # A build folder holds more than the programs: only what an installation has.
  bash "$root/scripts/program_folder.sh" "$build" "$folder" || fail "the build in $build left no program folder"
fi
printf '%s\n' "$version" >"$folder/sq.version"
# The notes' "current" release is this one: the package names it.
python3 - "$folder/assets/changelog.json" "$version" <<'PY'
import json, sys
path, version = sys.argv[1], sys.argv[2]
notes = json.load(open(path, encoding="utf-8"))
for release in notes["releases"]:
    if release["version"] == "current":
        release["version"] = version
if len({r["version"] for r in notes["releases"]}) != len(notes["releases"]):
    sys.exit(f"release: the notes already hold a release {version}")
open(path, "w", encoding="utf-8").write(json.dumps(notes, ensure_ascii=False, indent=2) + "\n")
PY

name="Zelmoran-$version-full.nupkg"
mkdir -p "$releases/packages"
tar --format=ustar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
  -cf "$releases/packages/$name.tmp" -C "$folder" .
size=$(stat -c %s "$releases/packages/$name.tmp")
((size <= 536870912)) || fail "the package is $size bytes, more than 512 MiB"
sha=$(sha256sum "$releases/packages/$name.tmp" | cut -d' ' -f1)
mv -f "$releases/packages/$name.tmp" "$releases/packages/$name"

# The payload is signed as the exact bytes the catalog carries in base64.
platform=linux-x64
payload="$staging/payload.json"
python3 - "$payload" "$version" "$name" "$size" "$sha" "$sequence" "$days" "$platform" <<'PY'
import json, sys, time
out, version, name, size, sha, sequence, days, platform = sys.argv[1:]
payload = {
    "schema": 1, "appId": "Zelmoran", "platform": platform, "channel": "stable",
    "expiresAt": int(time.time()) + int(days) * 86400, "sequence": int(sequence),
    "Assets": [{"FileName": name, "PackageId": "Zelmoran", "Type": "Full", "Size": int(size),
                "SHA256": sha, "Version": version}],
}
open(out, "w").write(json.dumps(payload, separators=(",", ":")))
PY
openssl dgst -sha256 -sign "$key" -out "$staging/signature" "$payload" || fail "signing failed"
mkdir -p "$releases/updates/$platform"
python3 - "$payload" "$staging/signature" "$releases/updates/$platform/stable.tmp" <<'PY'
import base64, json, sys
payload, signature, out = sys.argv[1:]
envelope = {"algorithm": "RSA-SHA256", "keyId": "release-1",
            "payload": base64.b64encode(open(payload, "rb").read()).decode(),
            "signature": base64.b64encode(open(signature, "rb").read()).decode()}
open(out, "w").write(json.dumps(envelope))
PY
mv -f "$releases/updates/$platform/stable.tmp" "$releases/updates/$platform/stable"
echo "release $version: $releases/packages/$name ($size bytes, sha256 $sha), catalog sequence $sequence"

#!/usr/bin/env bash
# Runs a Windows test program under Wine in a private Xvfb, with a fresh Wine
# prefix and LOCALAPPDATA in a temporary folder removed afterwards.
#   run_under_wine.sh <wine64> <program.exe> [<copy of the output>]
# Exit code: the program's.
set -u
wine=$1
program=$2
report=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zm_wine.XXXXXX")
xvfb=
cleanup() {
  WINEPREFIX="$work/prefix" "$(dirname "$wine")/wineserver" -k 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb writes the display number it chose once it accepts connections; the
# wait ends then, and gives a loaded machine's slow start two minutes.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset > /dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1200); do
  [[ -s "$work/display" ]] && break
  sleep 0.1
done
display=$(tr -d '\n' < "$work/display")
if [[ -z "$display" ]]; then
  echo "run_under_wine: Xvfb did not start"
  exit 1
fi

mkdir -p "$work/local"
export DISPLAY=":$display" WINEPREFIX="$work/prefix" WINEARCH=win64 LOCALAPPDATA="$work/local"
# Offline: no Mono or Gecko installer prompt while the prefix is created.
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
timeout 400 "$wine" "$program" > "$work/output" 2>&1
status=$?
cat "$work/output"
# Now and then, on a loaded machine, the program faults inside Wine's own
# Direct3D library and passes whole when run again. A crash inside one of
# Wine's system libraries gets one more run on a fresh prefix, and both
# outputs are kept; a crash in the program itself, or a second one, fails.
if ((status != 0)) && grep -q 'crashed: exception .* in C:\\windows\\system32\\' "$work/output"; then
  echo "run_under_wine: the crash above is inside Wine's own libraries; running the program once more" \
    | tee -a "$work/output"
  mv "$work/output" "$work/first"
  "$(dirname "$wine")/wineserver" -k 2>/dev/null
  rm -rf "$WINEPREFIX" "$work/local"
  mkdir -p "$work/local"
  timeout 400 "$wine" "$program" > "$work/output" 2>&1
  status=$?
  cat "$work/output"
  cat "$work/first" "$work/output" > "$work/both" && mv "$work/both" "$work/output"
fi
[[ -n "$report" ]] && cp "$work/output" "$report"
exit "$status"

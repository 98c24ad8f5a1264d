#!/usr/bin/env bash
# A screenshot of the scan page after the start-up scan of the demo prefix, with the
# description pane open on the first row. Uses the win64 build; runs under
# its own Xvfb display when there is none.
#   scripts/screenshot-scan.sh [OUT.png]   (default build/screenshots/Nettlebane-scan.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/build/screenshots/Nettlebane-scan.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac
exe=$root/build/win64/src/Nettlebane.exe
[ -f "$exe" ] || "$root/scripts/setup.sh" win64
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
"$root/scripts/demo-prefix.sh"
# Wine's desktop process keeps the display it started with.
wineserver -k 2>/dev/null || true

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$out"
fi

mkdir -p "$(dirname "$out")"
"$root/scripts/wine-run.sh" "$exe" </dev/null >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name "^Nettlebane" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "screenshot-scan: the main window did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
# Scanning on start-up is on by default: the scan starts half a second after the
# window shows; its fixed pauses and the inventory take a few seconds.
sleep 12
# The scan leaves its last row selected, which hides that row's colour: select
# the first row instead, so every status shows its colours and the pane follows.
xdotool mousemove --window "$window" 80 193 click 1 || true
sleep 1
import -window "$window" "$out"
kill "$pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "Screenshot of the scan page: $out"

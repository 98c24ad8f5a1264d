#!/usr/bin/env bash
# Inside an X session: starts a Windows program under Wine, waits for its window
# whose title starts with TITLE, saves a PNG of that window, then ends the program.
#   scripts/screenshot.sh TITLE OUT.png PROGRAM.exe [ARGS...]
# SCREENSHOT_WAIT: seconds to let the window settle first (default 2).
# SCREENSHOT_CLICK: "X Y" in window pixels to click once it has settled; several
# clicks are separated by ";" ("X Y; X Y").
# SCREENSHOT_KEYS: keys (xdotool names) typed into the focused window before the
# clicks, e.g. "Escape" to close a window the program opened over its own.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-paths.sh"
title=$1 out=$2; shift 2
mkdir -p "$(dirname "$out")"
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
"$here/wine-run.sh" "$@" </dev/null >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 1 120); do
  window=$(xdotool search --onlyvisible --name "^$title" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "screenshot: no window titled '$title' appeared" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep "${SCREENSHOT_WAIT:-2}"   # let the window finish painting (or its work)
for key in ${SCREENSHOT_KEYS:-}; do
  xdotool key "$key" || true
  sleep 1
done
if [ -n "${SCREENSHOT_CLICK:-}" ]; then
  IFS=';' read -ra clicks <<<"$SCREENSHOT_CLICK"
  for click in "${clicks[@]}"; do
    read -r x y <<<"$click"
    xdotool mousemove --window "$window" "$x" "$y" click 1 || true
    sleep 1
  done
fi
import -window "$window" "$out"
kill "$pid" 2>/dev/null || true
WINEPREFIX=$WINEPREFIX "$WINESERVER" -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true

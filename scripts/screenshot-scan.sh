#!/usr/bin/env bash
# A screenshot of the scan page after the start-up scan of the demo prefix, with the
# description pane open on the first row. Uses the win64 build; runs under
# its own Xvfb display when there is none.
#   scripts/screenshot-scan.sh [OUT.png] [DPI]
#     (default build/screenshots/Nettlebane-scan.png, at the prefix's DPI, 96)
# With a DPI (144 is the 150 % scaling of most laptops) the demo prefix is one
# of its own, build/wineprefix-<DPI>dpi, whose display is set to that DPI.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-paths.sh"
out=${1:-$root/build/screenshots/Nettlebane-scan.png}
dpi=${2:-}
case $out in /*) ;; *) out=$PWD/$out ;; esac
exe=$root/build/win64/src/Nettlebane.exe
[ -f "$exe" ] || "$root/scripts/setup.sh" win64
if [ -n "$dpi" ]; then
  export WINEPREFIX=$root/build/wineprefix-${dpi}dpi
  [ -f "$WINEPREFIX/system.reg" ] || "$root/scripts/wine-prefix.sh" fresh "$WINEPREFIX" "$dpi"
else
  export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
fi
"$root/scripts/demo-prefix.sh"
# Wine's desktop process keeps the display it started with.
"$WINESERVER" -k 2>/dev/null || true
scale=${dpi:-96}

# Scanning on start-up is on by default: the scan starts half a second after the
# window shows; its fixed pauses and the inventory take a few seconds. The scan
# leaves its last row selected, which hides that row's colour: the click selects
# the first row instead, so every status shows its colours and the pane follows.
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1600x1200x24")
# The scan found threats, so the description window opened over the page on
# the first one: Escape closes it. Then a click on the first row, in the
# window's pixels at its DPI.
SCREENSHOT_WAIT=12 SCREENSHOT_KEYS=Escape SCREENSHOT_CLICK="$((80 * scale / 96)) $((193 * scale / 96))" \
  "${display[@]}" "$root/scripts/screenshot.sh" "Nettlebane" "$out" "$exe"
echo "Screenshot of the scan page: $out"

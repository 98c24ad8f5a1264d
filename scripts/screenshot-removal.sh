#!/usr/bin/env bash
# A screenshot of the scan page after Remove All Threats, in a fresh prefix with
# threats of all four kinds (scripts/threat-prefix.sh; build/wineprefix-threats
# unless WINEPREFIX is set, made anew each time). The threats go with
# nbscan --remove-threats, which runs the passes of the window's Remove All
# Threats (the test removal_threat_prefix presses the page's own Remove All
# Threats button; here the copies stay in the throw-away prefix), each quarantined in
# C:\NbQuarantine of the prefix; then the window's start-up scan lists what is
# left: the ordinary items and the services, no startup, helper object or
# ActiveX threat. Uses the win64 build; runs under its own Xvfb display when
# there is none.
#   scripts/screenshot-removal.sh [OUT.png]   (default build/screenshots/Nettlebane-removal.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# One display for the whole run: the prefix's desktop process keeps the display it found.
[ -z "${DISPLAY:-}" ] && exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
. "$root/scripts/wine-paths.sh"
out=${1:-$root/build/screenshots/Nettlebane-removal.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac
exe=$root/build/win64/src/Nettlebane.exe
[ -f "$exe" ] || "$root/scripts/setup.sh" win64
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix-threats}
"$root/scripts/wine-prefix.sh" fresh "$WINEPREFIX" >/dev/null
"$root/scripts/threat-prefix.sh" "$root/build/win64" >/dev/null
status=0
"$WINE64" "$root/build/win64/src/nbscan.exe" --no-wait --remove-threats --quarantine-dir 'C:\NbQuarantine' \
  </dev/null >/dev/null 2>&1 || status=$?
[ $status -eq 1 ] || { echo "screenshot: the removal did not complete (nbscan exit $status)" >&2; exit 1; }
"$WINESERVER" -k 2>/dev/null || true

# Scanning on start-up is on in a fresh prefix: the scan starts half a second
# after the window shows. The services the databases call threats stay (they
# are removed one at a time), so the scan's end opens the description window
# on the first: Escape closes it. The click selects the first row, as
# screenshot-scan.sh does.
SCREENSHOT_WAIT=12 SCREENSHOT_KEYS=Escape SCREENSHOT_CLICK="80 193" "$root/scripts/screenshot.sh" "Nettlebane" "$out" "$exe"
echo "Screenshot of the scan page after Remove All Threats: $out"

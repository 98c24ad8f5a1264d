#!/usr/bin/env bash
# Screenshots of the History Files and Settings pages. nbscan --log first writes a
# scan log of the demo prefix into the program's logs folder, so the history lists
# it (selected and shown in its pane); the window then starts without its own
# start-up scan, whose description window would cover the page. The settings this
# script stores in the prefix are removed again at the end. Uses the win64 build;
# runs under its own Xvfb display when there is none.
#   scripts/screenshot-pages.sh [OUTDIR]   (default build/screenshots)
#   -> OUTDIR/Nettlebane-history.png, OUTDIR/Nettlebane-settings.png
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-paths.sh"
outdir=${1:-$root/build/screenshots}
case $outdir in /*) ;; *) outdir=$PWD/$outdir ;; esac
exe=$root/build/win64/src/Nettlebane.exe
[ -f "$exe" ] || "$root/scripts/setup.sh" win64
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
"$root/scripts/demo-prefix.sh"
"$WINESERVER" -k 2>/dev/null || true

nbscan=$root/build/win64/src/nbscan.exe
[ -f "$nbscan" ] || cmake --build "$root/build/win64" --target nbscan
logs=$(dirname "$exe")/logs
"$root/scripts/wine-run.sh" "$nbscan" --no-wait --log "Z:${logs//\//\\}" >/dev/null 2>&1 || true

settings='HKCU\Software\Nettlebane'
reg() { "$root/scripts/wine-run.sh" reg "$@" >/dev/null 2>&1 || true; }
stored=(ScanOnStartup UseProxy ProxyAddr ProxyPort)
trap 'for v in "${stored[@]}"; do reg delete "$settings" /v "$v" /f; done; "$WINESERVER" -k 2>/dev/null || true' EXIT
reg add "$settings" /v ScanOnStartup /t REG_DWORD /d 0 /f
"$WINESERVER" -k 2>/dev/null || true

display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1024x768x24")
# The banner's icons: History at x 187-281, Settings at x 283-375.
SCREENSHOT_WAIT=3 SCREENSHOT_CLICK="234 30" \
  "${display[@]}" "$root/scripts/screenshot.sh" "Nettlebane" "$outdir/Nettlebane-history.png" "$exe"
# The Settings page with the proxy on, to show its fields.
reg add "$settings" /v UseProxy /t REG_DWORD /d 1 /f
reg add "$settings" /v ProxyAddr /t REG_SZ /d proxy.example.com /f
reg add "$settings" /v ProxyPort /t REG_SZ /d 3128 /f
"$WINESERVER" -k 2>/dev/null || true
SCREENSHOT_WAIT=3 SCREENSHOT_CLICK="329 30" \
  "${display[@]}" "$root/scripts/screenshot.sh" "Nettlebane" "$outdir/Nettlebane-settings.png" "$exe"
echo "Screenshots: $outdir/Nettlebane-history.png $outdir/Nettlebane-settings.png"

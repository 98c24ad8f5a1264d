#!/usr/bin/env bash
# Screenshots of the History Files and Settings pages. The start-up scan of the
# demo prefix writes a log (AutoLog is on by default), so the history lists at
# least one log, selected and shown in its pane. Uses the win64 build; runs
# under its own Xvfb display when there is none.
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

display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1024x768x24")
# The banner's icons: History at x 187-281, Settings at x 283-375.
SCREENSHOT_WAIT=12 SCREENSHOT_CLICK="234 30" \
  "${display[@]}" "$root/scripts/screenshot.sh" "Nettlebane" "$outdir/Nettlebane-history.png" "$exe"
# The Settings page with the proxy on, to show its fields: stored in the prefix
# before the start, as the page would store them.
settings='HKCU\Software\Nettlebane'
"$root/scripts/wine-run.sh" reg add "$settings" /v UseProxy /t REG_DWORD /d 1 /f >/dev/null 2>&1
"$root/scripts/wine-run.sh" reg add "$settings" /v ProxyAddr /t REG_SZ /d proxy.example.com /f >/dev/null 2>&1
"$root/scripts/wine-run.sh" reg add "$settings" /v ProxyPort /t REG_SZ /d 3128 /f >/dev/null 2>&1
"$WINESERVER" -k 2>/dev/null || true
SCREENSHOT_WAIT=3 SCREENSHOT_CLICK="329 30" \
  "${display[@]}" "$root/scripts/screenshot.sh" "Nettlebane" "$outdir/Nettlebane-settings.png" "$exe"
echo "Screenshots: $outdir/Nettlebane-history.png $outdir/Nettlebane-settings.png"

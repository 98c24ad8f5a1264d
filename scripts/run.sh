#!/usr/bin/env bash
# Sets up, builds and runs the program's main job under Wine: a scan of the demo
# prefix with the bundled sample databases (nbscan, the console scanner), then
# Nettlebane.exe itself. Without a display the window runs under Xvfb, and a
# screenshot of it is saved as a PNG whose path is printed.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-paths.sh"
"$root/scripts/setup.sh" win64
bin=$root/build/win64/src
"$root/scripts/demo-prefix.sh"

echo "Scan of the demo Wine prefix:"
status=0
"$root/scripts/wine-run.sh" "$bin/nbscan.exe" --no-wait || status=$?
case $status in
  0) echo "(no threats)" ;;
  1) echo "(threats found)" ;;
  2) echo "(no threats listed, but what nbscan names above could not be read)" ;;
  *) echo "nbscan failed with status $status" >&2; exit "$status" ;;
esac

if [ -n "${DISPLAY:-}" ]; then
  exec "$root/scripts/wine-run.sh" "$bin/Nettlebane.exe"
fi
shot=$root/build/screenshots/Nettlebane-main.png
# Wine's desktop process keeps the display it started with: end the console
# run's Wine session so the window opens on the virtual display.
WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix} "$WINESERVER" -k 2>/dev/null || true
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/screenshot.sh" "Nettlebane" "$shot" "$bin/Nettlebane.exe"
echo "Screenshot of the main window: $shot"

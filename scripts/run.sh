#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: Nettlebane.exe under Wine.
# Without a display it runs under Xvfb, saves a screenshot of the main window as
# a PNG and prints its path.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" win64
exe=$root/build/win64/src/Nettlebane.exe
if [ -n "${DISPLAY:-}" ]; then
  exec "$root/scripts/wine-run.sh" "$exe"
fi
shot=$root/build/screenshots/Nettlebane-main.png
xvfb-run -a -s "-screen 0 1024x768x24" "$root/scripts/screenshot.sh" "Nettlebane" "$shot" "$exe"
echo "$shot"

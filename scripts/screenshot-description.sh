#!/usr/bin/env bash
# Screenshots of the description window over a finished start-up scan of the demo
# prefix: the window opens by itself on the first Threat row and is stepped to the
# threatening browser helper object; its tabs are then
# revealed (Ctrl+Shift held while the right mouse button is released over the
# status picture) and it is taken twice, on the General page and on the
# Import/Export page. The threat's server file is a signed copy of a test image
# (signed with the test build's throw-away certificate), so the signer line and
# the listing have something to show. Uses the win64 build; runs under its own
# Xvfb display when there is none.
#   scripts/screenshot-description.sh [OUT.png]
#     (default build/screenshots/Nettlebane-description.png; the Import/Export
#      page goes beside it as ...-imports.png)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-paths.sh"
out=${1:-$root/build/screenshots/Nettlebane-description.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$out"
fi
exe=$root/build/win64/src/Nettlebane.exe
[ -f "$exe" ] || "$root/scripts/setup.sh" win64
cmake --build "$root/build/win64" --target Nettlebane describe_signed_fixtures >/dev/null
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
"$root/scripts/demo-prefix.sh"
"$WINESERVER" -k 2>/dev/null || true
# The demo's threatening helper object names C:\windows\system32\hpkeeper.dll.
cp "$root/build/win64/tests/describe/fixtures/fxlib_signed.dll" "$WINEPREFIX/drive_c/windows/system32/hpkeeper.dll"

mkdir -p "$(dirname "$out")"
"$root/scripts/wine-run.sh" "$exe" </dev/null >/dev/null 2>&1 &
pid=$!
window=""
# The scan starts half a second after the main window shows and takes some seconds.
for _ in $(seq 1 240); do
  window=$(xdotool search --onlyvisible --name ' - Threat file$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  echo "screenshot-description: the description window did not open" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 2
# The window opens on the first Threat row; Next (its button at 125,372) steps to
# the threatening helper object, whose file is the signed copy.
for _ in $(seq 1 60); do
  case $(xdotool getwindowname "$window") in *hpkeeper.dll*) break ;; esac
  xdotool mousemove --window "$window" 125 372 click 1
  sleep 0.3
done
# Reveal the tabs over the status picture (64 pixels at 5,5 of the client area).
xdotool mousemove --window "$window" 37 37
xdotool keydown ctrl keydown shift click 3 keyup shift keyup ctrl
sleep 1
import -window "$window" "$out"
# The second tab: right of the first, on the row under the header and its rule.
xdotool mousemove --window "$window" 110 90 click 1
sleep 1
import -window "$window" "${out%.png}-imports.png"
kill "$pid" 2>/dev/null || true
"$WINESERVER" -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "Screenshots of the description window: $out ${out%.png}-imports.png"

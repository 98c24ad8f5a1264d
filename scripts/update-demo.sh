#!/usr/bin/env bash
# The signature update end to end under Wine: starts tools/update-server with new
# sample update files (dated today, so newer than the shipped databases), points
# a copy of the program at it through the registry value UpdateServer, runs the
# update page's "Check Updates Now!" in the window and saves a screenshot of the
# page, then scans with the updated databases. The files are signed with the win64
# build's test key (tools/update-sign), as the program takes only signed files.
#   scripts/update-demo.sh [OUT.png]   (default build/screenshots/Nettlebane-update.png)
# The copy lives in build/update-demo/program, so the build's own databases stay as built.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/wine-paths.sh"
out=${1:-$root/build/screenshots/Nettlebane-update.png}
case $out in /*) ;; *) out=$PWD/$out ;; esac
src=$root/build/win64/src
[ -f "$src/Nettlebane.exe" ] && [ -f "$src/nbscan.exe" ] && [ -f "$src/dbase.nb1" ] || "$root/scripts/setup.sh" win64
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
"$root/scripts/demo-prefix.sh"

demo=$root/build/update-demo
rm -rf "$demo"
mkdir -p "$demo/program" "$demo/server/updates"
cp "$src/Nettlebane.exe" "$src/nbscan.exe" "$src"/dbase.nb? "$demo/program/"

# Today as a date-time value: days since 1899-12-30.
today=$(( ( $(date -u +%s) / 86400 ) + 25569 ))
for sample in "$root"/tools/update-server/samples/*.txt; do
  name=$(basename "$sample" .txt)          # startup.db1 -> demo-startup-<day>.db1
  python3 "$root/data/pack_db.py" --header "$root/src/db/uBaseDB.h" --version "$today" \
    "$sample" "$demo/server/updates/demo-${name%.*}-$today.${name##*.}"
done

# Signed with the win64 build's throw-away key, which that build trusts.
"$root/tools/update-sign/sign-updates.sh" "$root/build/win64/update-test-key.pem" "$demo/server/updates" >/dev/null
python3 "$root/tools/update-server/update_server.py" --root "$demo/server" --port 0 \
  --port-file "$demo/port" --log "$demo/requests.log" --idle-exit 300 --quiet &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -s "$demo/port" ] && break; sleep 0.1; done
url="http://127.0.0.1:$(cat "$demo/port")/"
echo "update server: $url (files: $(ls "$demo/server/updates" | tr '\n' ' '))"

reg() { "$root/scripts/wine-run.sh" reg add 'HKCU\Software\Nettlebane' "$@" /f >/dev/null 2>&1; }
reg /v UpdateServer /t REG_SZ /d "$url"
reg /v ScanOnStartup /t REG_DWORD /d 0
# Wine's desktop process keeps the display it started with: start afresh under ours.
"$WINESERVER" -k 2>/dev/null || true

# In the window: the banner's second icon opens the update page, then the
# page's button starts the run; the screenshot shows its log and database lines.
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1024x768x24")
"${display[@]}" bash -c '
  set -euo pipefail
  . "$1/scripts/wine-paths.sh"
  "$1/scripts/wine-run.sh" "$2/Nettlebane.exe" </dev/null >/dev/null 2>&1 &
  pid=$!
  window=""
  for _ in $(seq 1 120); do
    window=$(xdotool search --onlyvisible --name "^Nettlebane" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || { echo "update-demo: no window" >&2; exit 1; }
  sleep 2
  xdotool mousemove --window "$window" 140 30 click 1
  sleep 1
  xdotool mousemove --window "$window" 570 363 click 1
  sleep 8
  mkdir -p "$(dirname "$3")"
  import -window "$window" "$3"
  kill "$pid" 2>/dev/null || true
  "$WINESERVER" -k 2>/dev/null || true
' _ "$root" "$demo/program" "$out"
echo "Screenshot of the update page: $out"
echo "--- the server saw:"; grep '^GET' "$demo/requests.log" || true
echo "--- a scan with the updated databases:"
"$root/scripts/wine-run.sh" "$demo/program/nbscan.exe" --no-wait || true

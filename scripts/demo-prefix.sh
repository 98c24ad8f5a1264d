#!/usr/bin/env bash
# Prepares the demo Wine prefix (build/wineprefix, or $WINEPREFIX): startup
# entries that the sample databases know as a threat and as legitimate, and one
# they do not know, browser helper objects of every verdict and a downloaded
# control, so that a scan shows every kind of verdict. Wine's own services and
# classes supply the service and the other ActiveX rows.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
run='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
add() {  # value name, command
  "$here/wine-run.sh" reg add "$run" /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1
}
add "WinLogon Loader" 'C:\windows\svch0st.exe -start'
add "Notepad" 'notepad.exe'
add "Update" '"C:\Program Files\Vendor2\updater.exe" /check'
add "SysTray Helper" 'C:\windows\system32\systray32.exe'
add "Unlisted Tool" 'C:\Tools\unlisted.exe /tray'

# The class registrations go in with one registry import: one Wine start for all.
bhos='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
classes='HKEY_CLASSES_ROOT\CLSID'
script=$(mktemp --suffix=.reg)
trap 'rm -f "$script"' EXIT
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
class() {  # class id, name, server key, value name (@ for the default value), server path
  printf '[%s\\%s]\r\n@="%s"\r\n\r\n' "$classes" "$1" "$2"
  local name='@'
  [ "$4" != @ ] && name="\"$4\""
  printf '[%s\\%s\\%s]\r\n%s="%s"\r\n\r\n' "$classes" "$1" "$3" "$name" "$(esc "$5")"
}
bho() {  # class id, name, server path, NoExplorer value (empty: none)
  printf '[%s\\%s]\r\n' "$bhos" "$1"
  if [ -n "${4:-}" ]; then printf '"NoExplorer"=dword:%08x\r\n' "$4"; fi
  printf '\r\n'
  class "$1" "$2" InprocServer32 @ "$3"
}
{
  printf 'REGEDIT4\r\n\r\n'
  bho '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0001}' 'Home Page Keeper' 'C:\windows\system32\hpkeeper.dll'
  bho '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0002}' 'Visit Recorder' 'C:\windows\system32\visitrec.dll' 1
  bho '{2E71FD0F-AAB1-42C0-9146-6D2C4EDCF07D}' 'Browser Link Helper' 'C:\windows\system32\ieframe.dll' 0
  bho '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0003}' 'Shopping Companion' 'C:\Program Files\Shop\shopbho.dll'
  bho '{5C1A2B3D-0000-4E11-9ABC-00AA00BB00F0}' 'Unlisted Helper' 'C:\Tools\unlisted.dll'
  # A control installed from a web page: no server key, only its install record.
  class '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0010}' 'Dialer Control' InstalledVersion Path \
    'C:\windows\Downloaded Program Files\dialer.ocx'
} >"$script"
"$here/wine-run.sh" regedit /s "Z:${script//\//\\}" >/dev/null 2>&1

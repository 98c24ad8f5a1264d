#!/usr/bin/env bash
# Prepares the demo Wine prefix (build/wineprefix, or $WINEPREFIX): startup
# entries that the sample databases know as a threat and as legitimate, and one
# they do not know, so that a scan shows every kind of verdict.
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

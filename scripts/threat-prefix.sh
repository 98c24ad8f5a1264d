#!/usr/bin/env bash
# Prepares a Wine prefix ($WINEPREFIX, else build/wineprefix) with threats of all
# four kinds that the sample databases (data/*.txt) know, made of the test
# fixtures of the win64 build, beside ordinary items:
#   startup   HKCU Run "WinLogon Loader" -> C:\NbThreats\svch0st.exe -start
#             HKLM Run "Sample"          -> C:\NbThreats\evilrun.exe
#   helper    class {5C1A2B3D-0000-4E11-9ABC-00AA00BB0001} "Home Page Keeper",
#             C:\NbThreats\hpkeeper.dll registered through regsvr32 (it writes
#             its helper object key, class key, ProgIDs and type library key)
#   ActiveX   class {6E627465-7374-4E42-9C0D-3C0C5E4F1301}, C:\NbThreats\nbsample.dll
#             registered through regsvr32 (class key, ProgIDs, type library key)
#   service   NbSampleSvc, C:\NbThreats\nbsamplesvc.exe (our test service), demand start
#   ordinary  HKCU Run "Notepad" (Secure), "Unlisted Tool" (Unknown); helper
#             objects "Browser Link Helper" (Secure) and "Visit Recorder" (Suspicious)
# Wine registers two classes of its mshtml.dll that the sample databases call
# threats (the demo's stand-ins); they are taken out here, so that a removal
# touches only what this script planted: unregistering mshtml.dll would take
# every class it serves with it.
# The programs under C:\NbThreats are copies of a program that only waits and
# of our test service; the servers only register and unregister themselves.
#   scripts/threat-prefix.sh [BUILD_DIR]   (default build/win64)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-paths.sh"
build=${1:-$here/../build/win64}
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/system.reg" ] || "$here/wine-prefix.sh" fresh "$WINEPREFIX" >&2

fixtures=(tests/removal/nbsleeper.exe tests/removal/nbcomserver.dll tests/removal/nbbhoserver.dll
          tests/inventory/nbtestsvc.exe)
for f in "${fixtures[@]}"; do
  [ -f "$build/$f" ] || { cmake --build "$build" --target nbsleeper nbcomserver nbbhoserver nbtestsvc >&2; break; }
done

dir=$WINEPREFIX/drive_c/NbThreats
mkdir -p "$dir"
cp "$build/tests/removal/nbsleeper.exe" "$dir/svch0st.exe"
cp "$build/tests/removal/nbsleeper.exe" "$dir/evilrun.exe"
cp "$build/tests/removal/nbbhoserver.dll" "$dir/hpkeeper.dll"
cp "$build/tests/removal/nbcomserver.dll" "$dir/nbsample.dll"
cp "$build/tests/inventory/nbtestsvc.exe" "$dir/nbsamplesvc.exe"

wine() { "$WINE64" "$@" </dev/null >/dev/null 2>&1; }
for class in '{3050F4F8-98B5-11CF-BB82-00AA00BDCE0B}' '{3050F3B2-98B5-11CF-BB82-00AA00BDCE0B}'; do
  wine reg delete 'HKCR\CLSID\'"$class" /f || true  # absent in this Wine: nothing to take out
done
wine regsvr32 /s 'C:\NbThreats\hpkeeper.dll'
wine regsvr32 /s 'C:\NbThreats\nbsample.dll'
wine sc create NbSampleSvc binPath= 'C:\NbThreats\nbsamplesvc.exe' start= demand \
  DisplayName= 'Nettlebane sample service'
# The registration tool's exit status does not say whether the server ran.
for key in 'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects\{5C1A2B3D-0000-4E11-9ABC-00AA00BB0001}' \
           'HKCR\CLSID\{6E627465-7374-4E42-9C0D-3C0C5E4F1301}\InprocServer32' \
           'HKLM\System\CurrentControlSet\Services\NbSampleSvc'; do
  wine reg query "$key" || { echo "threat-prefix: $key was not made" >&2; exit 1; }
done

# The Run values and the ordinary helper objects in one registry import: one Wine start.
run='Software\Microsoft\Windows\CurrentVersion\Run'
bhos='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g'; }
value() { printf '"%s"="%s"\r\n' "$1" "$(esc "$2")"; }
bho() {  # class id, name, server path, NoExplorer
  printf '[%s\\%s]\r\n"NoExplorer"=dword:%08x\r\n\r\n' "$bhos" "$1" "$4"
  printf '[HKEY_CLASSES_ROOT\\CLSID\\%s]\r\n@="%s"\r\n\r\n' "$1" "$2"
  printf '[HKEY_CLASSES_ROOT\\CLSID\\%s\\InprocServer32]\r\n@="%s"\r\n\r\n' "$1" "$(esc "$3")"
}
script=$(mktemp --suffix=.reg)
trap 'rm -f "$script"' EXIT
{
  printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\%s]\r\n' "$run"
  value "WinLogon Loader" 'C:\NbThreats\svch0st.exe -start'
  value "Notepad" 'notepad.exe'
  value "Unlisted Tool" 'C:\Tools\unlisted.exe /tray'
  printf '\r\n[HKEY_LOCAL_MACHINE\\%s]\r\n' "$run"
  value "Sample" 'C:\NbThreats\evilrun.exe'
  printf '\r\n'
  bho '{2E71FD0F-AAB1-42C0-9146-6D2C4EDCF07D}' 'Browser Link Helper' 'C:\windows\system32\ieframe.dll' 0
  bho '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0002}' 'Visit Recorder' 'C:\windows\system32\visitrec.dll' 1
} >"$script"
wine regedit /s "Z:${script//\//\\}"
echo "threat prefix ready: $WINEPREFIX"

#!/usr/bin/env bash
# Prepares a Wine prefix ($WINEPREFIX, else build/wineprefix) with a threat in
# every autostart place the startup collector reads, beside ordinary entries
# that a removal must leave as they are:
#   threats   one per place in the machine's key of each registry view that has
#             a key of its own, and for the places users have too, one in the
#             current user's key and one in HKEY_USERS\.DEFAULT (another user
#             to the scan); the other forms of a place once each (a RunOnceEx
#             library entry and Depend key, the Explorer key of
#             ShellServiceObjectDelayLoad, the Directory and Folder menus, a
#             second program in the current user's Shell). Files
#             C:\NbAuto\nb*.exe|dll, which data/startup.txt calls threats, and
#             classes {4E424155-544F-4E42-A000-0000000000xx} served by such
#             files for the places that name a class
#   services  NbAutoFailSvc (FailureCommand C:\NbAuto\nbfailure.exe) and
#             NbAutoHostSvc (a shared host whose ServiceDll is C:\NbAuto\nbsvcdll.dll)
#   ordinary  Userinit's and Shell's system entries beside the planted ones,
#             C:\NbAuto\nbplain.dll (unknown) in AppInit_DLLs beside the threat,
#             "NbAuto Helper" (secure) in HKLM RunServices, GlobalFlag in the
#             debugger's key, the Active Setup component's other values, and in
#             HKCU Run "NbAuto Paused" (turned off through StartupApproved) and
#             "NbAuto Kept" (marked as left on)
# In this Wine the two views share Software\...\CurrentVersion\Policies (so
# Policies\Explorer\Run), Image File Execution Options and everything under
# System; those get one threat, written in the 64-bit view. Every other key
# here has a 32-bit key of its own (Software\Wow6432Node\..., and
# Software\Classes\Wow6432Node\... for the classes' keys). A user's keys are
# the same in both views.
# The files are copies of a program that only waits. As scripts/threat-prefix.sh
# does, the two classes of Wine's mshtml.dll that the sample databases call
# threats are taken out, so that a removal touches only what is planted here.
# Wine's boot (the first program of a new wineserver) starts the machine's
# RunServices, RunServicesOnce and RunOnce programs and deletes the values of
# the last two: keep the prefix's server running from here to the scan
# (scripts/wine-prefix.sh test leaves it running).
#   scripts/autostart-prefix.sh [BUILD_DIR]   (default build/win64)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-paths.sh"
build=${1:-$here/../build/win64}
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/system.reg" ] || "$here/wine-prefix.sh" fresh "$WINEPREFIX" >&2

sleeper=$build/tests/removal/nbsleeper.exe
[ -f "$sleeper" ] || cmake --build "$build" --target nbsleeper >&2

files=(nbautorun.exe nbrunonce.exe nbrunonceex.exe nbrunonceex.dll nbrunsvc.exe nbrunsvconce.exe
       nbpolicyrun.exe nbshell.exe nbusershell.exe nbuserinit.exe nbtaskman.exe nbappsetup.exe nbnotify.dll
       nbdebugger.exe nbmonitor.exe nbappinit.dll nbappcert.dll nbactivesetup.exe nbdelayload.dll
       nbexechook.dll nbtasksched.dll nboverlay.dll nbcontextmenu.dll nbfailure.exe nbsvcdll.dll
       nbhelper.exe nbplain.dll nbpaused.exe nbkept.exe nbautosvc.exe)
dir=$WINEPREFIX/drive_c/NbAuto
mkdir -p "$dir"
for f in "${files[@]}"; do cp "$sleeper" "$dir/$f"; done

# The classes the shell extension places name: id, title, server.
classes=(
  '{4E424155-544F-4E42-A000-000000000001}' 'NbAuto delay-load object' 'C:\NbAuto\nbdelayload.dll'
  '{4E424155-544F-4E42-A000-000000000002}' 'NbAuto execute hook' 'C:\NbAuto\nbexechook.dll'
  '{4E424155-544F-4E42-A000-000000000003}' 'NbAuto task object' 'C:\NbAuto\nbtasksched.dll'
  '{4E424155-544F-4E42-A000-000000000004}' 'NbAuto overlay' 'C:\NbAuto\nboverlay.dll'
  '{4E424155-544F-4E42-A000-000000000005}' 'NbAuto menu' 'C:\NbAuto\nbcontextmenu.dll'
)
delayload=${classes[0]} hook=${classes[3]} task=${classes[6]} overlay=${classes[9]} menu=${classes[12]}

# Writers of REGEDIT4 text.
esc() { local s=${1//\\/\\\\}; printf '%s' "${s//\"/\\\"}"; }
key() { printf '\r\n[%s]\r\n' "$1"; }
str() {  # value name (@: the unnamed value), text
  if [ "$1" = @ ]; then printf '@="%s"\r\n' "$(esc "$2")"; else printf '"%s"="%s"\r\n' "$(esc "$1")" "$(esc "$2")"; fi
}
dword() { printf '"%s"=dword:%08x\r\n' "$1" "$2"; }
binary() { printf '"%s"=hex:%s\r\n' "$(esc "$1")" "$2"; }

cv='Software\Microsoft\Windows\CurrentVersion'
nt='Software\Microsoft\Windows NT\CurrentVersion'

# The places of every hive, in each view with a key of its own: root, Shell's text.
hive_places() {
  key "$1\\$cv\\Run"; str 'NbAuto Run' 'C:\NbAuto\nbautorun.exe'
  key "$1\\$cv\\RunOnce"; str 'NbAuto RunOnce' 'C:\NbAuto\nbrunonce.exe'
  key "$1\\$cv\\RunOnceEx\\NbAuto0001"; str @ 'NbAuto setup'; str 1 'C:\NbAuto\nbrunonceex.exe /install'
  key "$1\\$cv\\RunServices"; str 'NbAuto RunServices' 'C:\NbAuto\nbrunsvc.exe'
  key "$1\\$cv\\RunServicesOnce"; str 'NbAuto RunServicesOnce' 'C:\NbAuto\nbrunsvconce.exe'
  key "$1\\$nt\\Winlogon"; str Shell "$2"
  key "$1\\$cv\\ShellServiceObjectDelayLoad"; str 'NbAuto Delay Load' "$delayload"
  key "$1\\$cv\\Explorer\\ShellExecuteHooks"; str "$hook" 'NbAuto hook'
  key "$1\\$cv\\Explorer\\SharedTaskScheduler"; str "$task" 'NbAuto task'
  key "$1\\$cv\\Explorer\\ShellIconOverlayIdentifiers\\NbAutoOverlay"; str @ "$overlay"
  key "$1\\Software\\Classes\\*\\shellex\\ContextMenuHandlers\\NbAutoMenu"; str @ "$menu"
}

# The machine's places, in each view: AppInit_DLLs' text, LoadAppInit_DLLs.
machine_places() {
  local m=HKEY_LOCAL_MACHINE
  hive_places $m 'explorer.exe,C:\NbAuto\nbshell.exe'
  key "$m\\$nt\\Winlogon"
  str Userinit 'C:\windows\system32\userinit.exe,C:\NbAuto\nbuserinit.exe,'
  str Taskman 'C:\NbAuto\nbtaskman.exe'
  str AppSetup 'C:\NbAuto\nbappsetup.exe'
  key "$m\\$nt\\Winlogon\\Notify\\NbAutoNotify"
  str DllName 'C:\NbAuto\nbnotify.dll'; str Startup NbAutoStartup; dword Asynchronous 0
  key "$m\\$nt\\SilentProcessExit\\nbvictim.exe"; str MonitorProcess 'C:\NbAuto\nbmonitor.exe'; dword ReportingMode 1
  key "$m\\$nt\\Windows"; str AppInit_DLLs "$1"; dword LoadAppInit_DLLs "$2"
  key "$m\\Software\\Microsoft\\Active Setup\\Installed Components\\{4E424155-544F-4E42-A000-0000000000A1}"
  str @ 'NbAuto Component'; str StubPath 'C:\NbAuto\nbactivesetup.exe /install'; str Version '1,0,0,0'
  dword IsInstalled 1
  local i
  for ((i = 0; i < ${#classes[@]}; i += 3)); do
    key "$m\\Software\\Classes\\CLSID\\${classes[i]}"; str @ "${classes[i + 1]}"
    key "$m\\Software\\Classes\\CLSID\\${classes[i]}\\InprocServer32"; str @ "${classes[i + 2]}"
    str ThreadingModel Apartment
  done
}

reg64=$(mktemp --suffix=.reg) reg32=$(mktemp --suffix=.reg) batch=$(mktemp --suffix=.bat)
trap 'rm -f "$reg64" "$reg32" "$batch"' EXIT
{
  printf 'REGEDIT4\r\n'
  machine_places 'C:\NbAuto\nbplain.dll,C:\NbAuto\nbappinit.dll' 1
  # The current user's Shell with two threats, both to be taken out.
  hive_places HKEY_CURRENT_USER 'C:\NbAuto\nbshell.exe,C:\NbAuto\nbusershell.exe'
  hive_places 'HKEY_USERS\.DEFAULT' 'C:\NbAuto\nbshell.exe'
  for user in HKEY_CURRENT_USER 'HKEY_USERS\.DEFAULT'; do
    key "$user\\$cv\\Policies\\Explorer\\Run"; str 'NbAuto Policy' 'C:\NbAuto\nbpolicyrun.exe'
  done
  # Keys both views share: written once.
  key "HKEY_LOCAL_MACHINE\\$cv\\Policies\\Explorer\\Run"; str 'NbAuto Policy' 'C:\NbAuto\nbpolicyrun.exe'
  key "HKEY_LOCAL_MACHINE\\$nt\\Image File Execution Options\\nbvictim.exe"
  str Debugger 'C:\NbAuto\nbdebugger.exe'; dword GlobalFlag 0x200
  key 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Session Manager\AppCertDlls'
  str 'NbAuto Cert' 'C:\NbAuto\nbappcert.dll'
  key 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\NbAutoFailSvc'; str FailureCommand 'C:\NbAuto\nbfailure.exe'
  key 'HKEY_LOCAL_MACHINE\System\CurrentControlSet\Services\NbAutoHostSvc\Parameters'
  str ServiceDll 'C:\NbAuto\nbsvcdll.dll'
  # The other forms a place's entries take, once each.
  key "HKEY_LOCAL_MACHINE\\$cv\\RunOnceEx\\NbAuto0001"; str 2 'NbAuto library|C:\NbAuto\nbrunonceex.dll|DllInstall'
  key "HKEY_LOCAL_MACHINE\\$cv\\RunOnceEx\\NbAuto0001\\Depend"; str 1 'C:\NbAuto\nbrunonceex.exe /depend'
  key "HKEY_LOCAL_MACHINE\\$cv\\Explorer\\ShellServiceObjectDelayLoad"; str 'NbAuto Explorer Delay Load' "$delayload"
  key "HKEY_LOCAL_MACHINE\\Software\\Classes\\Directory\\shellex\\ContextMenuHandlers\\$menu"; str @ ''
  key "HKEY_CURRENT_USER\\Software\\Classes\\Folder\\shellex\\ContextMenuHandlers\\NbAutoMenu"; str @ "$menu"
  # Ordinary entries.
  key "HKEY_LOCAL_MACHINE\\$cv\\RunServices"; str 'NbAuto Helper' 'C:\NbAuto\nbhelper.exe /tray'
  key "HKEY_CURRENT_USER\\$cv\\Run"
  str 'NbAuto Paused' 'C:\NbAuto\nbpaused.exe'; str 'NbAuto Kept' 'C:\NbAuto\nbkept.exe'
  # Marks as Windows writes them: the state, then the time it was set (a FILETIME).
  key "HKEY_CURRENT_USER\\$cv\\Explorer\\StartupApproved\\Run"
  binary 'NbAuto Paused' 03,00,00,00,00,c6,6f,a4,3f,6c,dc,01
  binary 'NbAuto Kept' 02,00,00,00,00,00,00,00,00,00,00,00
} >"$reg64"
{
  printf 'REGEDIT4\r\n'
  machine_places 'C:\NbAuto\nbappinit.dll C:\NbAuto\nbplain.dll' 0
} >"$reg32"

winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
service() {  # name, the batch's status when it fails, sc create's arguments; made once
  printf 'reg query "HKLM\\System\\CurrentControlSet\\Services\\%s" >nul 2>&1\r\n' "$1"
  printf 'if errorlevel 1 sc create %s %s\r\nif errorlevel 1 exit %s\r\n' "$1" "$3" "$2"
}
# One Wine start for all: Wine's two threat classes out, the services (the
# imports add their values), the two imports, then a look at a key of each
# kind of write. A step that fails ends the batch with its own status.
{
  printf '@echo off\r\n'
  for class in '{3050F4F8-98B5-11CF-BB82-00AA00BDCE0B}' '{3050F3B2-98B5-11CF-BB82-00AA00BDCE0B}'; do
    printf 'reg delete "HKCR\\CLSID\\%s" /f >nul 2>&1\r\n' "$class"  # absent in this Wine: nothing to take out
  done
  service NbAutoFailSvc 11 'binPath= C:\NbAuto\nbautosvc.exe start= demand'
  service NbAutoHostSvc 12 'binPath= "C:\windows\system32\svchost.exe -k nbauto" type= share start= demand'
  printf 'reg import "%s" /reg:64\r\nif errorlevel 1 exit 13\r\n' "$(winpath "$reg64")"
  printf 'reg import "%s" /reg:32\r\nif errorlevel 1 exit 14\r\n' "$(winpath "$reg32")"
  printf 'reg query "HKLM\\%s\\Winlogon" /v Taskman /reg:32 >nul 2>&1\r\nif errorlevel 1 exit 15\r\n' "$nt"
  printf 'reg query "HKU\\.DEFAULT\\%s\\Run" /v "NbAuto Run" >nul 2>&1\r\nif errorlevel 1 exit 16\r\n' "$cv"
  printf 'reg query "HKLM\\System\\CurrentControlSet\\Services\\NbAutoHostSvc\\Parameters" /v ServiceDll >nul 2>&1\r\n'
  printf 'if errorlevel 1 exit 17\r\n'
} >"$batch"
status=0
"$WINE64" cmd /c "$(winpath "$batch")" </dev/null >/dev/null 2>&1 || status=$?
case $status in
  0) ;;
  11|12) echo "autostart-prefix: sc create failed (step $status)" >&2; exit 1 ;;
  13|14) echo "autostart-prefix: the registry import failed (step $status)" >&2; exit 1 ;;
  *) echo "autostart-prefix: the planted keys are not there (step $status)" >&2; exit 1 ;;
esac
echo "autostart prefix ready: $WINEPREFIX"

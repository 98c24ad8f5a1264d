#!/usr/bin/env bash
# Prepares the demo Wine prefix (build/wineprefix, or $WINEPREFIX): startup
# entries that the sample databases know as a threat and as legitimate, and one
# they do not know, browser helper objects of every verdict and a downloaded
# control, and one entry in each of the other autostart places (Winlogon, the
# debugger keys, the library lists, Active Setup, the shell's classes, a
# service's failure command, a Startup folder shortcut, two scheduled tasks), so
# that a scan shows every kind of verdict and place. Wine's own services and classes supply the service rows (those of its
# shared host with their libraries) and the other ActiveX rows.
# The programs named do not exist: Wine's boot runs the machine's RunOnce and
# RunServices entries, so the run keys' entries go in the user's keys.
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
esc() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }
class() {  # class id, name, server key, value name (@ for the default value), server path
  printf '[%s\\%s]\r\n@="%s"\r\n\r\n' "$classes" "$1" "$2"
  local name='@'
  [ "$4" != @ ] && name="\"$4\""
  printf '[%s\\%s\\%s]\r\n%s="%s"\r\n\r\n' "$classes" "$1" "$3" "$name" "$(esc "$5")"
}
key() { printf '\r\n[%s]\r\n' "$1"; }
str() {  # value name (@: the unnamed value), text
  if [ "$1" = @ ]; then printf '@="%s"\r\n' "$(esc "$2")"; else printf '"%s"="%s"\r\n' "$1" "$(esc "$2")"; fi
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

  # The other autostart places, one entry each.
  cv='Software\Microsoft\Windows\CurrentVersion'
  nt='Software\Microsoft\Windows NT\CurrentVersion'
  m=HKEY_LOCAL_MACHINE u=HKEY_CURRENT_USER
  key "$u\\$cv\\RunOnce"; str 'Unlisted Setup' 'C:\Tools\setup-once.exe /finish'
  key "$m\\$cv\\RunOnceEx\\0001"; str @ 'Demo setup'; str 1 'C:\windows\nbrunonceex.exe /install'
  key "$u\\$cv\\RunServices"; str 'Update Service' '"C:\Program Files\Vendor2\updater.exe" /service'
  key "$u\\$cv\\RunServicesOnce"; str 'Tray Once' 'C:\windows\system32\systray32.exe'
  key "$u\\$cv\\Policies\\Explorer\\Run"; str 'Policy Loader' 'C:\windows\nbpolicyrun.exe'
  key "$u\\$nt\\Winlogon"; str Shell 'C:\windows\nbshell.exe'
  key "$m\\$nt\\Winlogon"
  str Userinit 'C:\windows\system32\userinit.exe,'; str Taskman 'C:\Tools\taskhelper.exe'
  str AppSetup 'C:\windows\nbappsetup.exe'
  key "$m\\$nt\\Winlogon\\Notify\\TrayNotify"; str DllName 'C:\Tools\traynotify.dll'
  key "$m\\$nt\\Image File Execution Options\\sethc.exe"; str Debugger 'C:\windows\nbdebugger.exe'
  key "$m\\$nt\\SilentProcessExit\\winword.exe"; str MonitorProcess 'C:\Tools\crashwatch.exe'
  # Off, as Windows ships it: listed as not loaded.
  key "$m\\$nt\\Windows"; str AppInit_DLLs 'C:\windows\system32\nbappinit.dll'
  printf '"LoadAppInit_DLLs"=dword:00000000\r\n'
  key "$m\\System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls"
  str 'Cert Check' 'C:\Tools\certcheck.dll'
  key "$m\\Software\\Microsoft\\Active Setup\\Installed Components\\{5C1A2B3D-0000-4E11-9ABC-00AA00BB0030}"
  str @ 'First Run Tour'; str StubPath 'C:\Tools\firstrun.exe /user'
  key "$m\\System\\CurrentControlSet\\Services\\Spooler"; str FailureCommand 'C:\windows\nbfailure.exe'
  # The shell's classes, each naming a server.
  key "$m\\$cv\\ShellServiceObjectDelayLoad"; str 'Tray Loader' '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0020}'
  key "$m\\$cv\\Explorer\\ShellExecuteHooks"; str '{2E71FD0F-AAB1-42C0-9146-6D2C4EDCF07D}' 'Link hook'
  key "$m\\$cv\\Explorer\\SharedTaskScheduler"; str '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0021}' 'Shell Tasks'
  key "$u\\$cv\\Explorer\\ShellIconOverlayIdentifiers\\SyncOverlay"; str @ '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0022}'
  key "$m\\Software\\Classes\\*\\shellex\\ContextMenuHandlers\\QuickShare"
  str @ '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0023}'
  printf '\r\n'
  class '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0020}' 'Tray Loader' InprocServer32 @ 'C:\windows\system32\nbdelayload.dll'
  class '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0021}' 'Shell Tasks' InprocServer32 @ 'C:\windows\system32\shell32.dll'
  class '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0022}' 'Sync Overlay' InprocServer32 @ 'C:\Tools\syncoverlay.dll'
  class '{5C1A2B3D-0000-4E11-9ABC-00AA00BB0023}' 'Quick Share' InprocServer32 @ 'C:\windows\system32\nbcontextmenu.dll'
} >"$script"
"$here/wine-run.sh" regedit /s "Z:${script//\//\\}" >/dev/null 2>&1

# A shortcut in the user's Startup folder that starts a library through
# rundll32 (the sample databases call the library a threat), written by the
# system's own shell link object through a script. (Wine's expansion of a
# variable there ends in a zero character, which is taken out.)
shortcut=$(mktemp --suffix=.vbs)
trap 'rm -f "$script" "$shortcut"' EXIT
cat >"$shortcut" <<'VBS'
Set shell = CreateObject("WScript.Shell")
folder = Replace(shell.ExpandEnvironmentStrings("%APPDATA%"), Chr(0), "") & "\Microsoft\Windows\Start Menu\Programs\Startup"
Set link = shell.CreateShortcut(folder & "\" & WScript.Arguments(0))
link.TargetPath = WScript.Arguments(1)
link.Arguments = WScript.Arguments(2)
link.Save
VBS
"$here/wine-run.sh" wscript.exe "Z:${shortcut//\//\\}" 'QuickLaunchHelper.lnk' 'C:\windows\system32\rundll32.exe' \
  'C:\windows\system32\nbstartuphelper.dll,Start' >/dev/null 2>&1

# Two scheduled tasks, written as the scheduler writes its files (UTF-16 with
# its mark; Wine's scheduler keeps no task's actions): one starts a program the
# sample databases call a threat, the other the vendor's updater.
tasks=$WINEPREFIX/drive_c/windows/system32/tasks
mkdir -p "$tasks/Vendor"
task() {  # file, command, arguments
  python3 - "$1" "$2" "$3" <<'PY'
import sys
from xml.sax.saxutils import escape
path, command, arguments = sys.argv[1:]
text = ('<?xml version="1.0" encoding="UTF-16"?>\r\n'
        '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">\r\n'
        '  <RegistrationInfo><Author>Demo</Author></RegistrationInfo>\r\n'
        '  <Triggers><LogonTrigger><Enabled>true</Enabled></LogonTrigger></Triggers>\r\n'
        '  <Settings><Enabled>true</Enabled></Settings>\r\n'
        '  <Actions Context="Author"><Exec><Command>%s</Command><Arguments>%s</Arguments></Exec></Actions>\r\n'
        '</Task>\r\n') % (escape(command), escape(arguments))
open(path, 'wb').write(text.encode('utf-16'))
PY
}
task "$tasks/Demo Loader" 'C:\windows\nbtaskloader.exe' '/silent'
task "$tasks/Vendor/Updater Check" 'C:\Program Files\Vendor2\updater.exe' '/check'

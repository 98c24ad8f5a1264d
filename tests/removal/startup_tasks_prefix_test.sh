#!/usr/bin/env bash
# Startup folders and scheduled tasks end to end, in a throw-away Wine prefix
# of its own:
#   1. plants a shortcut in the user's Startup folder to a threat library behind
#      rundll32 (written by the system's own shell link object), a .bat the
#      records call a threat, a task running a threat program, a task loading a
#      threat class (ComHandler), a task hidden from the system's list (its
#      cache key without SD) running a program no record knows, and a task file
#      that is no task; the task files are written as the scheduler writes them
#      (UTF-16 with its mark), with their keys of the scheduler's cache;
#   2. nbscan --json lists each with its place, file and verdict (the hidden
#      one Suspicious and flagged, the broken one Suspicious), the scan going on;
#   3. nbscan --remove-threats; a new scan lists no startup threat; the
#      shortcut, the .bat and the two threat tasks' files and cache keys are gone;
#   4. every quarantine entry is restored, newest first; every file and key is
#      back byte for byte.
#   tests/removal/startup_tasks_prefix_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?source folder}; build=${2:?win64 build folder}
. "$src/scripts/wine-paths.sh"
work=$(mktemp -d "$build/startup-tasks-test.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "${NB_KEEP_TEST_PREFIX:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
wine() { "$WINE64" "$@" </dev/null; }
nbscan() { wine "$(winpath "$build/src/nbscan.exe")" --no-wait --quarantine-dir 'C:\NbQuarantine' "$@"; }

"$src/scripts/wine-prefix.sh" test "$WINEPREFIX" >/dev/null
# Two classes of Wine's mshtml.dll that the sample databases call threats go
# first, as scripts/threat-prefix.sh takes them out: the removal here is of
# what this test plants.
for class in '{3050F4F8-98B5-11CF-BB82-00AA00BDCE0B}' '{3050F3B2-98B5-11CF-BB82-00AA00BDCE0B}'; do
  wine reg delete 'HKCR\CLSID\'"$class" /f >/dev/null 2>&1 || true
done
drive=$WINEPREFIX/drive_c
mkdir -p "$drive/NbST"
for f in nbstevil.dll nbsttask.exe nbstcom.dll nbsthidden.exe; do
  cp "$build/tests/removal/nbsleeper.exe" "$drive/NbST/$f"
done

# The records of this test's files, beside the sample ones.
mkdir -p "$work/db"
cp "$src/data/startup.txt" "$work/startup.txt"
printf '%s\tX\t%s\tTest threat: %s.\n' \
  'NbST Library' nbstevil.dll 'library a Startup shortcut runs through rundll32' \
  'NbST Script' nbstart.bat 'script in a Startup folder' \
  'NbST Task' nbsttask.exe 'program a scheduled task runs' \
  'NbST Handler' nbstcom.dll 'class a scheduled task loads' >>"$work/startup.txt"
for db in startup:1 bho:2 activex:3 services:4 iebuttons:5; do
  text=$src/data/${db%:*}.txt
  [ "${db%:*}" = startup ] && text=$work/startup.txt
  python3 "$src/data/pack_db.py" --header "$src/src/db/uBaseDB.h" --version 46023 "$text" "$work/db/dbase.nb${db#*:}"
done

# The shortcut, through the system's shell link object.
cat >"$work/link.vbs" <<'VBS'
Set shell = CreateObject("WScript.Shell")
folder = Replace(shell.ExpandEnvironmentStrings("%APPDATA%"), Chr(0), "") & "\Microsoft\Windows\Start Menu\Programs\Startup"
Set link = shell.CreateShortcut(folder & "\NbSTHelper.lnk")
link.TargetPath = "C:\windows\system32\rundll32.exe"
link.Arguments = "C:\NbST\nbstevil.dll,Start"
link.Save
VBS
wine wscript.exe "$(winpath "$work/link.vbs")" >/dev/null 2>&1
startup=$(ls -d "$drive"/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/StartUp | head -1)
[ -f "$startup/NbSTHelper.lnk" ] || fail "the shortcut was not written"
printf '@echo off\r\nC:\\NbST\\nbsttask.exe\r\n' >"$startup/nbstart.bat"

# The tasks, with their keys of the scheduler's cache.
tasks=$drive/windows/system32/tasks
mkdir -p "$tasks"
python3 - "$tasks" <<'PY'
import sys
tasks = sys.argv[1]
def task(name, actions, encoding='utf-16'):
    text = ('<?xml version="1.0" encoding="UTF-16"?>\r\n'
            '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">\r\n'
            '  <Triggers><LogonTrigger/></Triggers>\r\n  <Actions Context="Author">%s</Actions>\r\n</Task>\r\n' % actions)
    open('%s/%s' % (tasks, name), 'wb').write(text.encode(encoding))
task('NbST Exec', '<Exec><Command>C:\\NbST\\nbsttask.exe</Command><Arguments>/run</Arguments></Exec>')
task('NbST Com', '<ComHandler><ClassId>{4E425354-0000-4E42-A000-00000000C0DE}</ClassId></ComHandler>')
task('NbST Hidden', '<Exec><Command>C:\\NbST\\nbsthidden.exe</Command></Exec>', 'utf-8')
open('%s/NbST Broken' % tasks, 'wb').write('<Task><Actions><Exec>'.encode('utf-16'))
PY
cache='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\Schedule\TaskCache'
{
  printf 'REGEDIT4\r\n\r\n'
  id=1
  for name in 'NbST Exec' 'NbST Com' 'NbST Hidden'; do
    guid="{4E425354-0000-4E42-A000-00000000000$id}"
    printf '[%s\\Tree\\%s]\r\n"Id"="%s"\r\n' "$cache" "$name" "$guid"
    [ "$name" = 'NbST Hidden' ] || printf '"SD"=hex:01,00,04,80\r\n'
    printf '\r\n[%s\\Tasks\\%s]\r\n"Path"="\\\\%s"\r\n\r\n[%s\\Logon\\%s]\r\n\r\n' "$cache" "$guid" "$name" "$cache" "$guid"
    id=$((id + 1))
  done
  printf '[HKEY_CLASSES_ROOT\\CLSID\\{4E425354-0000-4E42-A000-00000000C0DE}\\InprocServer32]\r\n@="C:\\\\NbST\\\\nbstcom.dll"\r\n\r\n'
} >"$work/cache.reg"
wine regedit /s "$(winpath "$work/cache.reg")" >/dev/null 2>&1

snapshot() {  # file: the planted files' hashes and the cache keys as exported
  { (cd "$startup" && sha256sum -- NbSTHelper.lnk nbstart.bat 2>/dev/null) || true
    (cd "$tasks" && sha256sum -- NbST* 2>/dev/null) || true
    for name in 'NbST Exec' 'NbST Com' 'NbST Hidden'; do
      if wine reg export "$cache\\Tree\\$name" "$(winpath "$work/k.reg")" /y >/dev/null 2>&1; then
        tr -d '\r' <"$work/k.reg"; else echo "no key: $name"; fi
    done
    for id in 1 2 3; do
      for kind in Tasks Logon; do
        if wine reg export "$cache\\$kind\\{4E425354-0000-4E42-A000-00000000000$id}" "$(winpath "$work/k.reg")" /y \
          >/dev/null 2>&1; then tr -d '\r' <"$work/k.reg"; else echo "no key: $kind $id"; fi
      done
    done
  } >"$1"
}
snapshot "$work/before.txt"

status=0
nbscan --db-dir "$(winpath "$work/db")" --json >"$work/first.json" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "the first scan exits $status, not 1 (threats found)"
python3 - "$work/first.json" <<'PY' || fail "the first scan: $(cat "$work/first.json")"
import json, sys
rows = json.load(open(sys.argv[1], encoding='utf-8'))
def one(place, name_part, file, status, **more):
    found = [r for r in rows if r['place'] == place and name_part in r['name']]
    assert len(found) == 1, (place, name_part, found)
    r = found[0]
    assert r['file'].lower().endswith(file), (r, file)
    assert r['status'] == status, r
    for key, value in more.items():
        assert value(r[key]), (key, r)
one('Startup folder', 'NbSTHelper.lnk', 'c:\\nbst\\nbstevil.dll', 'Threat')
one('Startup folder', 'nbstart.bat', 'nbstart.bat', 'Threat')
one('Scheduled task', '\\NbST Exec', 'c:\\nbst\\nbsttask.exe', 'Threat')
one('Scheduled task', '\\NbST Com', 'c:\\nbst\\nbstcom.dll', 'Threat', classId=lambda v: v.upper().endswith('C0DE}'))
one('Scheduled task', '\\NbST Hidden', 'c:\\nbst\\nbsthidden.exe', 'Suspicious', flags=lambda v: 'hidden' in v)
one('Scheduled task', '\\NbST Broken', 'nbst broken', 'Suspicious')
PY

status=0
nbscan --db-dir "$(winpath "$work/db")" --remove-threats >"$work/removed.txt" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "the removal exits $status: $(cat "$work/removed.txt")"
nbscan --db-dir "$(winpath "$work/db")" --json >"$work/second.json" 2>/dev/null || true
python3 - "$work/second.json" <<'PY' || fail "threats left after the removal: $(cat "$work/second.json")"
import json, sys
rows = json.load(open(sys.argv[1], encoding='utf-8'))
left = [r for r in rows if r['status'] == 'Threat' and r['kind'] == 'Startup']
assert not left, left
assert any(r['name'] == '\\NbST Hidden' for r in rows)
PY
for gone in "$startup/NbSTHelper.lnk" "$startup/nbstart.bat" "$tasks/NbST Exec" "$tasks/NbST Com"; do
  [ ! -e "$gone" ] || fail "still there after the removal: $gone"
done
[ -f "$drive/NbST/nbstevil.dll" ] || fail "the shortcut's target went with the shortcut"
[ -f "$tasks/NbST Hidden" ] || fail "the hidden task, no threat, was removed"
wine reg query "$cache\\Tree\\NbST Exec" >/dev/null 2>&1 && fail "the removed task's cache key stays"

# Newest first.
nbscan --quarantine-list | cut -f1 | tr -d '\r' | tac >"$work/ids.txt"
nbscan --quarantine-list >"$work/list.txt"
[ "$(wc -l <"$work/ids.txt")" -eq 4 ] || fail "quarantine entries: $(cat "$work/list.txt")"
while read -r id; do
  nbscan --restore "$id" >/dev/null || fail "restore $id"
done <"$work/ids.txt"
snapshot "$work/after.txt"
diff -u "$work/before.txt" "$work/after.txt" >&2 || fail "not everything came back as it was"
echo "startup folders and scheduled tasks: listed, removed and restored byte for byte"

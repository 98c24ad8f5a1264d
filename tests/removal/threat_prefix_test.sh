#!/usr/bin/env bash
# Remove All Threats and the quarantine end to end, in a throw-away Wine prefix
# of its own (other tests' keys and processes stay out of it):
#   1. scripts/threat-prefix.sh plants threats of all four kinds and ordinary items;
#   2. the affected keys are exported (reg export) and the files listed with their hashes;
#   3. nbscan --remove-threats removes the threats with Remove All Threats' passes;
#   4. a new scan lists no startup, helper object or ActiveX threat, and the
#      service threat stays listed with its key untouched (services are removed
#      only one at a time);
#   5. every quarantine entry is restored (nbscan --restore);
#   6. the keys are exported again and must equal the first export byte for
#      byte, the files their first hashes;
#   7. in the prefix as restored, the scan page of the real main window removes
#      a row with Remove and the rest with Remove All Threats, with the real
#      routines (wintest_app's ScanPageRemoval.*), and its quarantine entries
#      restored put everything back byte for byte again.
#   tests/removal/threat_prefix_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
# One display for the whole run: Wine's desktop process of the prefix starts
# with the first program and keeps the display it found (the window test
# needs one; started without, its main window was destroyed under it).
[ -z "${DISPLAY:-}" ] && exec xvfb-run -a "$0" "$@"
src=${1:?source folder}; build=${2:?win64 build folder}
. "$src/scripts/wine-paths.sh"
work=$(mktemp -d "$build/threat-prefix-test.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  [ -n "${NB_KEEP_TEST_PREFIX:-}" ] || rm -rf "$work"  # kept for a look when asked
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
nbscan() { "$WINE64" "$(winpath "$build/src/nbscan.exe")" --no-wait --quarantine-dir 'C:\NbQuarantine' "$@" </dev/null; }

"$src/scripts/wine-prefix.sh" test "$WINEPREFIX" >/dev/null
"$src/scripts/threat-prefix.sh" "$build" >/dev/null

keys=(
  'HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Run'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Browser Helper Objects'
  'HKCR\CLSID\{5C1A2B3D-0000-4E11-9ABC-00AA00BB0001}'
  'HKCR\CLSID\{6E627465-7374-4E42-9C0D-3C0C5E4F1301}'
  'HKCR\NettlebaneTest.Helper.1'
  'HKCR\NettlebaneTest.Helper'
  'HKCR\NettlebaneTest.Server.1'
  'HKCR\NettlebaneTest.Server'
  'HKCR\TypeLib\{6E627465-7374-4E42-9C0D-3C0C5E4F1302}'
  'HKCR\TypeLib\{6E627465-7374-4E42-9C0D-3C0C5E4F1303}'
  'HKLM\System\CurrentControlSet\Services\NbSampleSvc'
)
export_keys() {  # folder
  mkdir -p "$1"
  local i=0
  for key in "${keys[@]}"; do
    # reg.exe has been seen to fail once right after the prefix was made (while
    # Wine still starts its own services): a second try a moment later, and the
    # tool's own words when that fails too.
    local out
    out=$("$WINE64" reg export "$key" "$(winpath "$1/$i.reg")" /y </dev/null 2>&1) ||
      { sleep 2; out=$("$WINE64" reg export "$key" "$(winpath "$1/$i.reg")" /y </dev/null 2>&1); } ||
      fail "reg export $key: $(tr -d '\r' <<<"$out" | tr '\n' ' ')"
    i=$((i + 1))
  done
}
list_files() { (cd "$WINEPREFIX/drive_c/NbThreats" && sha256sum -- *); }

export_keys "$work/before"
list_files >"$work/before.files"
[ "$(wc -l <"$work/before.files")" -eq 5 ] || fail "the prefix lacks files: $(cat "$work/before.files")"

# The scan must see every planted threat before anything is removed.
nbscan --csv >"$work/scan-before.csv" || true
for row in 'Threat,Startup,WinLogon Loader' 'Threat,Startup,Sample' 'Threat,BHO,Home Page Keeper' \
           'Threat,ActiveX,' 'Threat,Service,NbSampleSvc' 'Secure,Startup,Notepad' 'Secure,BHO,Browser Link Helper'; do
  grep -q "^$row" "$work/scan-before.csv" || fail "the first scan lacks $row: $(cat "$work/scan-before.csv")"
done
grep -q "^Threat,ActiveX,.*nbsample.dll" "$work/scan-before.csv" || fail "the first scan lacks our ActiveX server"

status=0
nbscan --remove-threats >"$work/removed.txt" 2>"$work/removed.err" || status=$?
[ $status -eq 1 ] || fail "nbscan --remove-threats exited $status (1: threats found, every removal done):
$(cat "$work/removed.txt" "$work/removed.err")"
for line in $'removed\tStartup\tWinLogon Loader' $'removed\tStartup\tSample' \
            $'removed, file deleted\tActiveX\t' $'removed, file deleted\tBHO\tHome Page Keeper'; do
  grep -qF "$line" "$work/removed.txt" || fail "no removal line '$line': $(cat "$work/removed.txt")"
done
[ ! -e "$WINEPREFIX/drive_c/NbThreats/hpkeeper.dll" ] && [ ! -e "$WINEPREFIX/drive_c/NbThreats/nbsample.dll" ] ||
  fail "a server file is still there"

nbscan --csv >"$work/scan-after.csv" || true
if grep -E '^Threat,(Startup|BHO|ActiveX),' "$work/scan-after.csv"; then fail "threats remain after the removal"; fi
grep -q '^Threat,Service,NbSampleSvc' "$work/scan-after.csv" || fail "the service threat is not listed any more"
"$WINE64" reg export "${keys[-1]}" "$(winpath "$work/service-after.reg")" /y </dev/null >/dev/null 2>&1 ||
  fail "the service key is gone"
cmp "$work/before/$((${#keys[@]} - 1)).reg" "$work/service-after.reg" || fail "the service key changed"

restore_all() {  # quarantine folder (Windows path), entries expected
  nbscan --quarantine-dir "$1" --quarantine-list >"$work/entries.txt"
  [ "$(wc -l <"$work/entries.txt")" -eq "$2" ] || fail "not one entry per removal: $(cat "$work/entries.txt")"
  while IFS=$'\t' read -r id _; do
    nbscan --quarantine-dir "$1" --restore "$id" >/dev/null || fail "nbscan --restore $id"
  done <"$work/entries.txt"
}
compare_with_before() {  # folder for the new export
  export_keys "$1"
  for i in "${!keys[@]}"; do
    cmp "$work/before/$i.reg" "$1/$i.reg" || {
      diff <(iconv -f UTF-16LE -t UTF-8 "$work/before/$i.reg") <(iconv -f UTF-16LE -t UTF-8 "$1/$i.reg") >&2 || true
      fail "${keys[$i]} is not back byte for byte"
    }
  done
  list_files >"$1.files"
  cmp "$work/before.files" "$1.files" || fail "the files are not back: $(diff "$work/before.files" "$1.files")"
}
restore_all 'C:\NbQuarantine' 4
compare_with_before "$work/after"
nbscan --csv >"$work/scan-restored.csv" || true
cmp <(sort "$work/scan-before.csv") <(sort "$work/scan-restored.csv") || fail "the restored prefix scans differently"
echo "nbscan: threats of every kind removed, the service left, everything restored byte for byte"

# The window's turn, in the prefix as restored. Its output goes through a file:
# the shell it starts again would hold a pipe open.
NB_THREAT_PREFIX=1 "$WINE64" "$build/tests/wintest_app.exe" --gtest_filter='ScanPageRemoval.*' \
  </dev/null >"$work/window.txt" 2>&1 || true
grep -q '\[  PASSED  \] 1 test' "$work/window.txt" || fail "the scan page's removal: $(cat "$work/window.txt")"
restore_all 'C:\NbWindowQuarantine' 5
compare_with_before "$work/after-window"
echo "PASS: Remove and Remove All Threats of nbscan and of the scan page; every quarantine entry restored byte for byte"

#!/usr/bin/env bash
# Adds a large inventory to a Wine prefix (build/wineprefix, or $WINEPREFIX),
# on top of what scripts/demo-prefix.sh put there: 2,000 Run values (half per
# user, half per machine) and 5,000 more COM classes, all pointing at a handful
# of files, as on a machine where many entries share a few programs and
# libraries. The scan benchmark (scripts/bench-table.sh) times the scan of it.
#   scripts/large-prefix.sh [RUN_VALUES [CLASSES]]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
runValues=${1:-2000}
classes=${2:-5000}

# Each entry points at one of these: existing programs, a launcher, a
# quoted path with a switch, a missing file; libraries with version
# information, one missing, one unexpanded (never an existing path).
commands=('notepad.exe'
          'C:\\windows\\system32\\svchost.exe -k bulk'
          '\"C:\\Program Files\\Vendor2\\updater.exe\" /check'
          'rundll32.exe shell32.dll,Control_RunDLL'
          'C:\\Tools\\missing.exe /tray')
servers=('C:\\windows\\system32\\ole32.dll'
         'C:\\windows\\system32\\shell32.dll'
         'C:\\windows\\system32\\msxml3.dll'
         'C:\\Tools\\missing.dll'
         '%SystemRoot%\\system32\\comctl32.dll')

script=$(mktemp --suffix=.reg)
trap 'rm -f "$script"' EXIT
{
  printf 'REGEDIT4\r\n\r\n'
  for root in HKEY_CURRENT_USER HKEY_LOCAL_MACHINE; do
    printf '[%s\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n' "$root"
    for ((i = 0; i < runValues / 2; i++)); do
      printf '"Bulk %s %04d"="%s"\r\n' "${root#HKEY_}" "$i" "${commands[i % ${#commands[@]}]}"
    done
    printf '\r\n'
  done
  for ((i = 0; i < classes; i++)); do
    id=$(printf '{B16B0000-0000-4000-8000-%012X}' "$i")
    printf '[HKEY_CLASSES_ROOT\\CLSID\\%s]\r\n@="Bulk Class %d"\r\n\r\n' "$id" "$i"
    printf '[HKEY_CLASSES_ROOT\\CLSID\\%s\\InprocServer32]\r\n@="%s"\r\n\r\n' "$id" "${servers[i % ${#servers[@]}]}"
  done
} >"$script"
"$here/wine-run.sh" regedit /s "Z:${script//\//\\}" >/dev/null 2>&1
echo "large prefix: $runValues Run values and $classes classes added to $WINEPREFIX"

#!/usr/bin/env bash
# Runs a Windows program (x86_64 build) under Wine:  scripts/wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is $WINEPREFIX, or build/wineprefix in this checkout, made on first use.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/wine-paths.sh"
export WINEPREFIX=${WINEPREFIX:-$here/../build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts: the program needs neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$here/wine-prefix.sh" fresh "$WINEPREFIX" >&2
fi
exec "$WINE64" "$@"

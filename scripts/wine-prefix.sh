#!/usr/bin/env bash
# scripts/wine-prefix.sh fresh DIR   make a new Wine prefix in DIR (removing an old one)
#                                    and keep its wineserver running for the test run
# scripts/wine-prefix.sh stop DIR    stop that prefix's wineserver
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine-paths.sh"
cmd=${1:?fresh or stop}; dir=${2:?prefix folder}
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $cmd in
  fresh)
    [ -d "$dir" ] && { "$WINESERVER" -k 2>/dev/null || true; rm -rf "$dir"; }
    mkdir -p "$(dirname "$dir")"
    # The prefix is made without a display: no window shows, nothing waits for one.
    DISPLAY= "$WINE64" wineboot -i >/dev/null 2>&1
    "$WINESERVER" -w </dev/null >/dev/null 2>&1
    # Detached from our output: ctest waits for every process holding its pipe.
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    # Start Wine's own services now, detached too: started later by a test, they
    # would hold that test's output open and ctest would wait for them to exit.
    "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1
    echo "wine prefix ready: $dir"
    ;;
  stop)
    "$WINESERVER" -k 2>/dev/null || true
    ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# scripts/wine-prefix.sh fresh DIR   make a new Wine prefix in DIR (removing an old one)
#                                    and keep its wineserver running for the test run
# scripts/wine-prefix.sh stop DIR    stop that prefix's wineserver
set -euo pipefail
cmd=${1:?fresh or stop}; dir=${2:?prefix folder}
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
case $cmd in
  fresh)
    [ -d "$dir" ] && { wineserver -k 2>/dev/null || true; rm -rf "$dir"; }
    mkdir -p "$(dirname "$dir")"
    # The prefix is made without a display: no window shows, nothing waits for one.
    DISPLAY= /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    # Detached from our output: ctest waits for every process holding its pipe.
    wineserver -p </dev/null >/dev/null 2>&1
    # Start Wine's own services now, detached too: started later by a test, they
    # would hold that test's output open and ctest would wait for them to exit.
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1
    echo "wine prefix ready: $dir"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac

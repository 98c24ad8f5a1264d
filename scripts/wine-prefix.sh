#!/usr/bin/env bash
# scripts/wine-prefix.sh fresh DIR   make a new Wine prefix in DIR (removing an old one)
#                                    and keep its wineserver running for the test run
# scripts/wine-prefix.sh test DIR    the same for a test run: its windows are not left to a window
#                                    manager (see below)
# scripts/wine-prefix.sh fresh|test DIR DPI
#                                    the same with the display set to DPI dots per inch (LogPixels;
#                                    144 is the 150 % scaling of most laptops)
# scripts/wine-prefix.sh stop DIR    stop that prefix's wineserver
# When the prefix cannot be made, one line says which step failed and what it
# printed, on standard error and in DIR.failed (the test run repeats it at its end).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine-paths.sh"
cmd=${1:?fresh or stop}; dir=${2:?prefix folder}; dpi=${3:-}
export WINEPREFIX=$dir WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
failed=$dir.failed

step() {  # description, command...: runs the command; on failure reports it in one line
  local what=$1; shift
  local out status=0
  out=$("$@" </dev/null 2>&1 9>&-) || status=$?
  if [ $status -ne 0 ]; then
    out=$(tr '\n' ' ' <<<"$out" | tr -s ' ' | sed 's/^ *//; s/ *$//' | cut -c1-400)
    echo "wine prefix $dir could not be made: $what failed (status $status)${out:+: $out}" | tee "$failed" >&2
    exit 1
  fi
}

case $cmd in
  fresh|test)
    # One prefix is made at a time on this machine: two first starts of Wine
    # side by side (the test run's prefixes, the removal tests' own) have
    # failed now and then. Every Wine process started here is started without
    # the lock's descriptor (9>&-): the prefix's server and services run on
    # after this script and would hold the lock for as long.
    exec 9>"${TMPDIR:-/tmp}/nettlebane-wine-prefix.lock"
    flock 9
    rm -f "$failed"
    [ -d "$dir" ] && { "$WINESERVER" -k 2>/dev/null || true; rm -rf "$dir"; }
    step "making its parent folder" mkdir -p "$(dirname "$dir")"
    [ -x "$WINE64" ] || step "finding Wine" test -x "$WINE64"
    [ -x "$WINESERVER" ] || step "finding the Wine server" test -x "$WINESERVER"
    # The prefix is made without a display: no window shows, nothing waits for one.
    step "wineboot -i" env DISPLAY= "$WINE64" wineboot -i
    step "waiting for wineserver" "$WINESERVER" -w
    # Detached from our output: ctest waits for every process holding its pipe.
    "$WINESERVER" -p </dev/null >/dev/null 2>&1 9>&-
    # Start Wine's own services now, detached too: started later by a test, they
    # would hold that test's output open and ctest would wait for them to exit.
    "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 9>&- ||
      step "starting Wine's services (cmd /c exit)" "$WINE64" cmd /c exit
    # Xvfb runs no window manager, and Wine waits up to 2 s for one whenever it
    # hides a top-level window it left to the manager (every test window that
    # closes). Windows it places itself behave the same for the program and
    # close at once. Only for tests: screenshots keep the default.
    if [ "$cmd" = test ]; then
      step "leaving windows unmanaged (reg add)" \
        "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
      # A test program that crashes would start Wine's debugger, which on a
      # display waits in a dialog nobody answers until the test's time-out.
      # Without it the crash ends the program at once and the test fails.
      step "turning off the crash debugger (reg add)" \
        "$WINE64" reg add 'HKCU\Software\Wine\DllOverrides' /v winedbg.exe /d '' /f
    fi
    if [ -n "$dpi" ]; then
      # Read when a program starts: the user's setting, and the machine's for
      # what reads that one.
      step "setting the display to $dpi DPI (reg add)" \
        "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
      step "setting the machine's fonts to $dpi DPI (reg add)" \
        "$WINE64" reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$dpi" /f
    fi
    flock -u 9
    exec 9>&-
    echo "wine prefix ready: $dir${dpi:+ ($dpi DPI)}"
    ;;
  stop)
    "$WINESERVER" -k 2>/dev/null || true
    ;;
  *) echo "unknown command: $cmd" >&2; exit 2 ;;
esac

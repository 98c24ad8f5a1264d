#!/usr/bin/env bash
# Runs the shell restart test (wintest_removal's ShellRestart.*) in a throw-away
# Wine prefix of its own, with a display (its own Xvfb when there is none):
# closing explorer.exe in the prefix the other windowed tests share would take
# their desktop away. What Wine does: the shell that runs is its desktop
# process (explorer.exe /desktop, started with the first window); it ends, and
# StartExplorer's explorer.exe (no arguments) is Wine's file manager window,
# listed as explorer.exe; after the test that one runs and no desktop process.
#   tests/removal/shell_prefix_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=${1:?source folder}; build=${2:?win64 build folder}
. "$src/scripts/wine-paths.sh"
work=$(mktemp -d "$build/shell-prefix-test.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= NB_OWN_PREFIX=1
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"$src/scripts/wine-prefix.sh" fresh "$WINEPREFIX" >/dev/null
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a)
# Its output through a file: the shell it starts would hold a pipe open.
status=0
"${display[@]}" "$WINE64" "$build/tests/wintest_removal.exe" --gtest_filter='ShellRestart.*' \
  </dev/null >"$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
grep -q '\[  PASSED  \] 1 test' "$work/out.txt" || status=1
exit $status

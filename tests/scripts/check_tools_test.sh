#!/usr/bin/env bash
# The tool check passes with the full package list, and with packages left out it
# fails naming every program or file those packages provided.
set -uo pipefail
check=${1:?path of check-tools.sh}
"$check" >/dev/null || { echo "FAIL: the check does not pass with the full list"; exit 1; }
# package left out -> a program or file it provides, which the failure must name
cases=(
  xdotool                    xdotool
  wine64                     /usr/lib/wine/wineserver64
  python3-pefile             pefile
  zip                        "zip (/usr/bin/zip)"
  g++-mingw-w64-x86-64-posix x86_64-w64-mingw32-g++-posix
)
args=()
for ((i = 0; i < ${#cases[@]}; i += 2)); do args+=(--without "${cases[i]}"); done
out=$("$check" "${args[@]}" 2>&1) && { echo "FAIL: the check passed without ${args[*]}"; exit 1; }
status=0
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  grep -qF -- "${cases[i+1]}" <<<"$out" || { echo "FAIL: without ${cases[i]}, '${cases[i+1]}' is not named"; status=1; }
done
[ $status -eq 0 ] && echo "ok: the check names every program of the packages left out"
[ $status -eq 0 ] || printf '%s\n' "$out"
exit $status

#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks (apt-get only), then configures and
# builds.   scripts/setup.sh [all|none|host|tsan|win32|win64|fuzz ...]   (default: all)
# Idempotent: packages already present are not asked for again.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

. "$root/scripts/packages.sh"
. "$root/scripts/tool-path.sh"
# NB_SETUP_CHECKED=1: the packages were installed and checked earlier in this run.
if [ -z "${NB_SETUP_CHECKED:-}" ]; then
  missing=()
  for p in "${NB_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
  # Every program and file the build and the tests use must come from that list.
  "$root/scripts/check-tools.sh"
fi

builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(all)
[ "${builds[0]}" = all ] && builds=(host tsan win64 win32 fuzz)
[ "${builds[0]}" = none ] && exit 0

jobs=$(nproc)
cmake_args() {  # name -> the build's configure arguments, in the array args
  case $1 in
    host)  args=() ;;
    tsan)  args=(-DNB_TSAN=ON) ;;
    win64) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake") ;;
    # i686: the shipping programs only; its tests cannot run on these machines
    # (NB_BUILD_TESTS=ON builds them for those who can run 32-bit code).
    win32) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" -DNB_BUILD_TESTS=OFF) ;;
    fuzz)  args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNB_FUZZ=ON) ;;
    *) echo "setup: unknown build '$1'" >&2; exit 2 ;;
  esac
}
# Configure the builds not configured yet side by side: a configure is mostly
# one compiler check after another, on one core.
t0=$(date +%s)
pids=()
for b in "${builds[@]}"; do
  cmake_args "$b"
  dir=$root/build/$b
  [ -f "$dir/build.ninja" ] && continue
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || { echo "setup: configuring failed (see above)" >&2; exit 1; }
done
[ ${#pids[@]} -gt 0 ] && echo "setup: configuring took $(( $(date +%s) - t0 )) s"
for b in "${builds[@]}"; do
  echo "setup: building $b"
  t0=$(date +%s)
  cmake --build "$root/build/$b" -j "$jobs"
  echo "setup: building $b took $(( $(date +%s) - t0 )) s"
done

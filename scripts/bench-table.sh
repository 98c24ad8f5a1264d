#!/usr/bin/env bash
# Prints the speed table in one run: indexed lookups against the plain walk,
# loading a database (and its first lookup) against reading and inflating it,
# time and peak memory, a whole scan against a bare walk of every key and
# service it visits on the demo and the large prefix, and merge time per record
# at two sizes. Each row: goal, medians with their spread, ratio, met or not.
#   scripts/bench-table.sh [--reps N] [--scan-runs N]
# Builds what it needs: build/bench (the shipping builds' -O2, no sanitizers) for
# db_lookup_bench, build/win64 for scanbench and the sample databases; makes the
# prefixes build/benchprefix/demo (scripts/demo-prefix.sh) and
# build/benchprefix/large (the demo plus scripts/large-prefix.sh) once.
# Both sides of every ratio are timed in one process; the machine may be shared,
# so quote the ratios. Exit status 0 when every goal is met, 1 otherwise.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
reps=5
scanRuns=21
while [ $# -gt 0 ]; do
  case $1 in
    --reps) reps=$2; shift 2 ;;
    --scan-runs) scanRuns=$2; shift 2 ;;
    *) echo "usage: scripts/bench-table.sh [--reps N] [--scan-runs N]" >&2; exit 2 ;;
  esac
done
export PATH=/usr/bin:$PATH
jobs=$(nproc)
out=$root/build/bench-table
mkdir -p "$out"
log() { echo "bench-table: $*" >&2; }

# Optimised as the shipping builds are (-O2): at -O3 the compiler vectorises
# loops that the product then runs byte by byte, and the table would flatter it.
# Configured on every run, so an older build/bench made at another level follows.
log "building db_lookup_bench (build/bench: -O2 as shipped, no sanitizers)"
cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNB_SANITIZE=OFF \
  -DNB_BUILD_TESTS=OFF -DNB_WERROR=OFF >/dev/null
cmake --build "$root/build/bench" -j "$jobs" --target db_lookup_bench >/dev/null

log "building scanbench and the sample databases (build/win64)"
if [ ! -f "$root/build/win64/build.ninja" ]; then
  cmake -S "$root" -B "$root/build/win64" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-x86_64-w64-mingw32.cmake" >/dev/null
fi
cmake --build "$root/build/win64" -j "$jobs" --target scanbench sample_databases >/dev/null

prefix() {  # name, scripts that fill it...
  local dir=$root/build/benchprefix/$1; shift
  if [ -f "$dir.ready" ]; then return; fi
  log "making the $(basename "$dir") prefix"
  "$root/scripts/wine-prefix.sh" fresh "$dir" >/dev/null
  for s in "$@"; do WINEPREFIX=$dir "$root/scripts/$s" >/dev/null; done
  touch "$dir.ready"
}
prefix demo demo-prefix.sh
prefix large demo-prefix.sh large-prefix.sh

bench=$root/build/bench/bench/db_lookup_bench
log "lookups ($reps repetitions; the walks take a while)"
# A walk takes seconds: one pass per repetition is enough.
"$bench" --benchmark_filter='^BM_.*_(Index|Walk)$' \
  --benchmark_repetitions="$reps" --benchmark_min_time=0.01 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/lookup.json"
log "load and merge ($reps repetitions)"
# Loads and merges in a run of their own, repeated for half a second each: a
# single pass right after a walk has freed its memory pays the page faults of
# growing the heap again, which is not the load's cost.
"$bench" --benchmark_filter='^BM_(Load_ActiveXDatabaseAndLookup|Load_ReadAndInflateOnly|Merge_StartupDatabase/.*)$' \
  --benchmark_repetitions="$reps" --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true \
  --benchmark_format=json >"$out/load.json"
log "peak memory ($reps processes each)"
: >"$out/peak-load.txt"
: >"$out/peak-inflate.txt"
for ((i = 0; i < reps; i++)); do
  "$bench" --peak=load >>"$out/peak-load.txt"
  "$bench" --peak=inflate >>"$out/peak-inflate.txt"
done

. "$root/scripts/wine-paths.sh"
for p in demo large; do
  log "scan against bare walk, $p prefix ($scanRuns runs)"
  dir=$root/build/benchprefix/$p
  # The prefix's server and Wine's own services are started and settled
  # first: started by the benchmark itself, they would still be busy during
  # its first runs and slow both sides alike, hiding the ratio.
  # (-p fails when a server for the prefix runs already, which is as good.)
  WINEPREFIX=$dir "$WINESERVER" -p </dev/null >/dev/null 2>&1 || true
  WINEPREFIX=$dir "$root/scripts/wine-run.sh" cmd /c exit </dev/null >/dev/null 2>&1
  sleep 2
  WINEPREFIX=$dir "$root/scripts/wine-run.sh" "$root/build/win64/src/scanbench.exe" --runs "$scanRuns" \
    >"$out/scan-$p.txt"
  "$root/scripts/wine-prefix.sh" stop "$dir"
done

python3 "$root/scripts/bench-table.py" "$out/lookup.json,$out/load.json" "$out/peak-load.txt" "$out/peak-inflate.txt" \
  "$out/scan-demo.txt" "$out/scan-large.txt"

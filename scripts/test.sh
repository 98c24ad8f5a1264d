#!/usr/bin/env bash
# Sets up, builds all builds and runs every test:  scripts/test.sh
#   host   portable tests, natively, under AddressSanitizer and UBSan
#   tsan   the threaded portable tests again, under ThreadSanitizer
#   win64  portable and Win32 tests under Wine (windowed ones under Xvfb)
#   win32  built only (these machines cannot run 32-bit code), beside the tests
#   fuzz   built beside the tests; every fuzzer replays its regression files and seed corpus
# Every stage prints its time; scripts/setup.sh prints each configure and build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/tool-path.sh"
start=$(date +%s)
# The builds whose tests run here first. The shipping i686 build and the fuzzers
# are then built beside the tests at the lowest priority: whenever the tests leave
# a core idle (the Wine tests wait a lot: Wine's start, the scan's fixed pauses,
# windows settling) those builds use it, and a test that needs the core has it.
"$root/scripts/setup.sh" host tsan win64
echo "test: set-up and build of host, tsan and win64 took $(( $(date +%s) - start )) s"
logs=$root/build/test-logs; mkdir -p "$logs"
late_start=$(date +%s)
NB_SETUP_CHECKED=1 nice -n 19 "$root/scripts/setup.sh" win32 fuzz >"$logs/build-win32-fuzz.log" 2>&1 &
late_pid=$!

passed=0; failed=0; status=0
count() {  # reads a ctest log and adds its totals
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local f t
    f=$(sed -E 's/.*passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.*failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + t - f)); failed=$((failed + f))
  fi
}

t0=$(date +%s)
ctest --test-dir "$root/build/host" -j "$(nproc)" --output-on-failure 2>&1 | tee "$logs/host.log" || status=1
count "$logs/host.log"
echo "test: host tests took $(( $(date +%s) - t0 )) s"

t0=$(date +%s)
ctest --test-dir "$root/build/tsan" -j "$(nproc)" --output-on-failure 2>&1 | tee "$logs/tsan.log" || status=1
count "$logs/tsan.log"
echo "test: ThreadSanitizer tests took $(( $(date +%s) - t0 )) s"

t0=$(date +%s)
display=()
[ -z "${DISPLAY:-}" ] && display=(xvfb-run -a -s "-screen 0 1280x1024x24")
"${display[@]}" ctest --test-dir "$root/build/win64" -j "$(nproc)" --output-on-failure 2>&1 \
  | tee "$logs/win64.log" || status=1
count "$logs/win64.log"
# Without a prefix every Wine test is only "Not Run": say why, in one line.
prefix_failure=""
[ -f "$root/build/win64/wineprefix.failed" ] && prefix_failure=$(cat "$root/build/win64/wineprefix.failed")
[ -n "$prefix_failure" ] && echo "test: $prefix_failure"
echo "test: win64 tests under Wine took $(( $(date +%s) - t0 )) s"

late_status=0
wait "$late_pid" || late_status=$?
if [ $late_status -ne 0 ]; then
  tail -n 40 "$logs/build-win32-fuzz.log"
  echo "test: building win32 and fuzz FAILED, see $logs/build-win32-fuzz.log"
  failed=$((failed + 1)); status=1
fi
grep -E '^setup: (configuring|building [a-z0-9]+) took' "$logs/build-win32-fuzz.log" || true
echo "test: win32 and fuzz, built beside the tests, were done $(( $(date +%s) - late_start )) s after they started"

t0=$(date +%s)
for fuzzer in "$root"/build/fuzz/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  inputs=()
  for d in "$root/fuzz/regressions/$name" "$root/fuzz/corpus/$name"; do
    [ -d "$d" ] && inputs+=("$d"/*)
  done
  # Replay known inputs, then a short bounded run from scratch.
  if { [ ${#inputs[@]} -eq 0 ] || "$fuzzer" "${inputs[@]}" >"$logs/$name.log" 2>&1; } &&
     "$fuzzer" -runs=20000 -max_len=65536 >>"$logs/$name.log" 2>&1; then
    passed=$((passed + 1)); echo "fuzz: $name clean"
  else
    failed=$((failed + 1)); status=1; echo "fuzz: $name FAILED, see $logs/$name.log"
  fi
done
echo "test: fuzzers took $(( $(date +%s) - t0 )) s; everything took $(( $(date +%s) - start )) s"
[ -n "$prefix_failure" ] && echo "test: the Wine tests did not run: $prefix_failure"
echo "total: $passed passed, $failed failed"
exit $status

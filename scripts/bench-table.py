#!/usr/bin/env python3
"""Prints the speed table of scripts/bench-table.sh from the measurements it made.

    bench-table.py LOOKUP_JSON PEAK_LOAD PEAK_INFLATE SCAN_DEMO SCAN_LARGE

LOOKUP_JSON is db_lookup_bench's --benchmark_format=json output (with
repetitions), or several such files joined by commas, PEAK_* hold the lines of repeated `db_lookup_bench --peak=...`
runs, SCAN_* the output of scanbench. Every row gives the goal, the medians of
both sides with their spread, the ratio and whether the goal is met.
"""
import json
import re
import statistics
import sys

# The goals, with the direction of each comparison.
LOOKUP_MIN_RATIO = 50.0     # walk / index
LOAD_MAX_RATIO = 1.5        # load and first lookup / read and inflate
PEAK_MAX_RATIO = 1.2        # peak memory of a load / of reading and inflating
SCAN_MAX_RATIO = 1.3        # scan / bare walk
MERGE_MAX_GROWTH = 1.5      # time per record at the larger size / at the smaller
MERGE_UPDATE_RECORDS = 1000  # the update file of BM_Merge_StartupDatabase


def spread(values):
    return f"{min(values):.4g}-{max(values):.4g}" if values else "-"


def load_runs(path):
    """run name -> list of (real time in ms, items per second) per repetition."""
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        runs.setdefault(name, []).append((b["real_time"] * scale[b.get("time_unit", "ns")],
                                          b.get("items_per_second", 0.0)))
    return runs


def times(runs, name):
    return [t for t, _ in runs.get(name, [])]


rows = []


def row(what, goal, left, right, ratio, met):
    rows.append((what, goal, left, right, ratio, "met" if met else "not met"))


def side(label, values, unit):
    if not values:
        return f"{label}: missing"
    return f"{label} {statistics.median(values):.4g} {unit} ({spread(values)})"


def main():
    lookup_json, peak_load, peak_inflate, scan_demo, scan_large = sys.argv[1:6]
    runs = {}
    for path in lookup_json.split(","):
        for name, values in load_runs(path).items():
            runs.setdefault(name, []).extend(values)

    # Lookups: every *_Index benchmark against its *_Walk.
    for name in sorted(n for n in runs if n.endswith("_Index")):
        walk_name = name[:-len("_Index")] + "_Walk"
        index, walk = times(runs, name), times(runs, walk_name)
        if not index or not walk:
            continue
        ratio = statistics.median(walk) / statistics.median(index)
        kind = name[len("BM_"):-len("_Index")]
        row(f"lookups {kind}: walk / index", f">= {LOOKUP_MIN_RATIO:g}x",
            side("index", index, "ms"), side("walk", walk, "ms"), f"{ratio:.0f}x", ratio >= LOOKUP_MIN_RATIO)

    load = times(runs, "BM_Load_ActiveXDatabaseAndLookup")
    inflate = times(runs, "BM_Load_ReadAndInflateOnly")
    if load and inflate:
        ratio = statistics.median(load) / statistics.median(inflate)
        row("load + first lookup / read and inflate (time)", f"<= {LOAD_MAX_RATIO:g}x",
            side("load", load, "ms"), side("inflate", inflate, "ms"), f"{ratio:.2f}x", ratio <= LOAD_MAX_RATIO)

    def peaks(path):
        with open(path) as f:
            return [float(m.group(1)) for m in re.finditer(r"peak ([0-9.]+) MiB", f.read())]
    pl, pi = peaks(peak_load), peaks(peak_inflate)
    if pl and pi:
        ratio = statistics.median(pl) / statistics.median(pi)
        row("load + first lookup / read and inflate (peak memory)", f"<= {PEAK_MAX_RATIO:g}x",
            side("load", pl, "MiB"), side("inflate", pi, "MiB"), f"{ratio:.2f}x", ratio <= PEAK_MAX_RATIO)

    for label, path in (("demo", scan_demo), ("large", scan_large)):
        with open(path) as f:
            text = f.read()
        found = {m.group(1): (float(m.group(2)), m.group(3)) for m in
                 re.finditer(r"^(scan|bare walk)\s+median\s+([0-9.]+) ms\s+spread ([0-9.]+-[0-9.]+) ms", text, re.M)}
        ratio = re.search(r"^ratio scan/bare walk ([0-9.]+) \(per-run ratios, spread ([0-9.]+-[0-9.]+)\)", text, re.M)
        walked = re.search(r"^walked: (.*); scan: ([0-9]+) items inventoried, ([0-9]+) listed", text, re.M)
        if "scan" not in found or "bare walk" not in found or not ratio:
            row(f"scan / bare walk, {label} prefix", f"<= {SCAN_MAX_RATIO:g}x", "scanbench failed", "", "-", False)
            continue
        what = f"scan / bare walk, {label} prefix"
        if walked:
            what += f" ({walked.group(2)} items; walked {walked.group(1)})"
        r = float(ratio.group(1))
        row(what, f"<= {SCAN_MAX_RATIO:g}x",
            f"scan {found['scan'][0]:.4g} ms ({found['scan'][1]})",
            f"walk {found['bare walk'][0]:.4g} ms ({found['bare walk'][1]})",
            f"{r:.2f}x (per run {ratio.group(2)})", r <= SCAN_MAX_RATIO)

    merges = sorted((int(n.split("/")[1]), v) for n, v in runs.items() if n.startswith("BM_Merge_StartupDatabase/"))
    if len(merges) >= 2:
        (small, small_runs), (large, large_runs) = merges[0], merges[-1]
        def per_record(values, records):
            # Wall-clock time (a merge writes files), over the merged records.
            return [t * 1e3 / (records + MERGE_UPDATE_RECORDS) for t, _ in values]
        ps, pl_ = per_record(small_runs, small), per_record(large_runs, large)
        growth = statistics.median(pl_) / statistics.median(ps)
        row(f"merge: us per record at {large:,} against {small:,} records", f"linear (<= {MERGE_MAX_GROWTH:g}x)",
            side(f"{small:,}", ps, "us/record"), side(f"{large:,}", pl_, "us/record"), f"{growth:.2f}x",
            growth <= MERGE_MAX_GROWTH)

    print("| What | Goal | Median (spread: min-max, or middle half for scans) | Against | Ratio | |")
    print("|---|---|---|---|---|---|")
    for r in rows:
        print("| " + " | ".join(r) + " |")
    return 0 if rows and all(r[5] == "met" for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())

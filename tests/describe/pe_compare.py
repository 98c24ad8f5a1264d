#!/usr/bin/env python3
"""Compares nbpe's listing of each file with the one pefile gives.

    pe_compare.py [--runner CMD] NBPE FILE...

pefile is an independent reader (Debian's python3-pefile). Its lists are put in
nbpe's shape: modules merged without regard to case under their first spelling,
entries in descriptor order, ordinals as "#n", names cut at 256 bytes, named
exports only, everything sorted without regard to case (ASCII).
"""
import argparse
import subprocess
import sys

import pefile

MAX_ENTRY_NAME = 256


def expected_listing(path):
    pe = pefile.PE(path, fast_load=True)
    # pefile stops at its own default limits; no real fixture should need them.
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"],
                     pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]],
        forwarded_exports_only=False, import_dllnames_only=False)
    if pe.OPTIONAL_HEADER.Magic == 0x20B:
        return b"Executable format\tUnsupported PEPlus Format\nImports:\nExports:\n"
    out = [b"Executable format\tStandard PE", b"Imports:"]
    modules = {}
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        key = entry.dll.lower()
        name, items = modules.setdefault(key, (entry.dll, []))
        for imp in entry.imports:
            if imp.import_by_ordinal:
                items.append(b"#%d" % imp.ordinal)
            else:
                items.append(imp.name[:MAX_ENTRY_NAME])
    for name, items in sorted(modules.values(), key=lambda m: m[0].lower()):
        out.append(name + b":" + (b" " + b", ".join(items) if items else b""))
    out.append(b"Exports:")
    lines = []
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        for sym in pe.DIRECTORY_ENTRY_EXPORT.symbols:
            if sym.name is None:
                continue
            lines.append(b"%s\t%d\t%d" % (sym.name[:MAX_ENTRY_NAME], sym.ordinal, sym.address))
    out += sorted(lines, key=bytes.lower)
    return b"\n".join(out) + b"\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", default="")
    parser.add_argument("nbpe")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    runner = [args.runner] if args.runner else []
    failed = 0
    for path in args.files:
        want = expected_listing(path)
        got = subprocess.run(runner + [args.nbpe, path], capture_output=True, check=False).stdout
        got = got.replace(b"\r\n", b"\n")
        if got != want:
            failed += 1
            print(f"MISMATCH {path}")
            want_lines, got_lines = want.split(b"\n"), got.split(b"\n")
            for i, (w, g) in enumerate(zip(want_lines, got_lines)):
                if w != g:
                    print(f"  line {i + 1}:\n    pefile: {w[:300]!r}\n    nbpe:   {g[:300]!r}")
                    break
            else:
                print(f"  pefile has {len(want_lines)} lines, nbpe {len(got_lines)}")
        else:
            print(f"ok {path}: {len(want.splitlines())} lines")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

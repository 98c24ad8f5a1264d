#!/usr/bin/env python3
"""Packs a record text into a database file: a ZIP archive with the entries "DB"
(the records, CR LF line ends) and "ver" (the version), raw deflate at level 9,
each entry with the MS-DOS archive attribute, every byte XOR the scrambling key.

    pack_db.py --header src/db/uBaseDB.h --version 46023 records.txt dbase.nb1

The key is read from the C++ header so the program and the packed files cannot
drift apart.
"""
import argparse
import io
import re
import sys
import zipfile


def scramble_key(header_path):
    text = open(header_path, encoding="ascii").read()
    match = re.search(r"kDBScrambleKey\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*;", text)
    if not match:
        sys.exit(f"pack_db: no kDBScrambleKey in {header_path}")
    return int(match.group(1), 0)


def entry(name, data, archive):
    # A fixed time stamp: the program never reads it, and the build stays reproducible.
    info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.create_system = 0  # MS-DOS
    info.external_attr = 0x20
    archive.writestr(info, data, compresslevel=9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--header", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("text")
    parser.add_argument("out")
    args = parser.parse_args()

    with open(args.text, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    records = "".join(line + "\r\n" for line in lines).encode("latin-1")

    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        entry("DB", records, archive)
        entry("ver", args.version.encode("ascii"), archive)
    key = scramble_key(args.header)
    with open(args.out, "wb") as f:
        f.write(bytes(b ^ key for b in buffer.getvalue()))


if __name__ == "__main__":
    main()

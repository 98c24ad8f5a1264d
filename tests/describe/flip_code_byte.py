#!/usr/bin/env python3
"""flip_code_byte.py IN OUT: copies a PE image with the first byte of its first
section's raw data inverted, so that the file no longer matches its signature's digest."""
import struct
import sys

data = bytearray(open(sys.argv[1], "rb").read())
lfanew = struct.unpack_from("<I", data, 60)[0]
optional_size = struct.unpack_from("<H", data, lfanew + 4 + 16)[0]
section_table = lfanew + 24 + optional_size
raw = struct.unpack_from("<I", data, section_table + 20)[0]
data[raw] ^= 0xFF
open(sys.argv[2], "wb").write(data)

#!/usr/bin/env python3
"""nbpe's peak memory on a crafted 430 KB image: 8,192 import descriptors that
share one list of 65,536 thunks, each naming a 256-byte entry. The inspector
stops at its entry cap (262,144 entries); the listing runs to about 67 MB.
nbpe runs in a child process; its peak resident size comes from getrusage.

usage: nbpe_peak_memory.py NBPE LIMIT_MB
"""
import os
import resource
import struct
import subprocess
import sys
import tempfile

DESCRIPTORS = 8192
THUNKS = 65536
NAME_RUN = 8192  # one run of letters: every thunk names a 256-byte stretch of it

SECTION_RVA = 0x1000
SECTION_FILE = 0x200


def crafted_image():
    data = bytearray()

    def add(blob):
        rva = SECTION_RVA + len(data)
        data.extend(blob)
        return rva

    names = add(b"\0\0" + b"A" * NAME_RUN + b"\0")  # hint 0, then the run
    thunks = add(b"".join(struct.pack("<I", names + (i * 7) % (NAME_RUN - 256)) for i in range(THUNKS)) + b"\0" * 4)
    module = add(b"m.dll\0")
    descriptor = struct.pack("<IIIII", thunks, 0, 0, module, thunks)
    imports = add(descriptor * DESCRIPTORS + b"\0" * 20)

    head = bytearray(SECTION_FILE)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 60, 64)
    head[64:68] = b"PE\0\0"
    struct.pack_into("<HH", head, 68, 0x14C, 1)
    struct.pack_into("<H", head, 68 + 16, 224)
    optional = 68 + 20
    struct.pack_into("<H", head, optional, 0x10B)
    struct.pack_into("<I", head, optional + 92, 16)
    struct.pack_into("<I", head, optional + 104, imports)
    section = optional + 224
    head[section:section + 5] = b".data"
    struct.pack_into("<IIII", head, section + 8, len(data), SECTION_RVA, len(data), SECTION_FILE)
    return bytes(head) + bytes(data)


def main():
    nbpe, limit_mb = sys.argv[1], float(sys.argv[2])
    image = crafted_image()
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "crafted.dll")
        with open(path, "wb") as f:
            f.write(image)
        done = subprocess.run([nbpe, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if done.returncode != 0:
            print("nbpe failed:", done.stderr.decode(errors="replace"))
            return 1
        # The whole listing came through: every entry the cap allows, once.
        entries = done.stdout.count(b", ") + done.stdout.count(b"m.dll:")
        if entries != 262144:
            print("expected 262144 entries, got", entries)
            return 1
    # ru_maxrss is in KiB on Linux; the only child was nbpe.
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0
    print("file %.0f KB, nbpe peak %.1f MB (limit %.0f MB)" % (len(image) / 1024.0, peak_mb, limit_mb))
    return 0 if peak_mb <= limit_mb else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the program's alarm sound (WAVE resource 202): two falling tones,
8 kHz, 8-bit mono PCM, about a third of a second.
    scripts/make-alarm-wav.py [OUT]   (default src/app/win32/alarm.wav)"""
import math
import os
import struct
import sys

RATE = 8000
RAMP = 80  # samples of fade in and out, so the tones start and stop without clicks


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "src", "app", "win32", "alarm.wav")
    samples = bytearray()
    for freq, seconds in ((1320, 0.12), (0, 0.04), (990, 0.18)):
        n = int(RATE * seconds)
        for i in range(n):
            env = min(1.0, i / RAMP, (n - i) / RAMP)
            v = math.sin(2 * math.pi * freq * i / RATE) * env * 0.6 if freq else 0
            samples.append(int(128 + 127 * v))
    data = bytes(samples)
    header = (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
              struct.pack("<IHHIIHH", 16, 1, 1, RATE, RATE, 1, 8) + b"data" + struct.pack("<I", len(data)))
    with open(out, "wb") as f:
        f.write(header + data)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed corpus of the analysis fuzz target into fuzz/corpus."""
import math
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


# Settings records: the defaults, a tempo range, and one byte short.
write("settings-default", b"\x00" + struct.pack("<ii4B", 0, 0, 1, 0, 0, 0))
write("settings-range", b"\x00" + struct.pack("<ii4B", 70, 140, 0, 1, 1, 0x5A) + b"/music/a.mp3")
write("settings-short", b"\x00" + struct.pack("<ii3B", 70, 140, 1, 0, 0))

# Audio: clicks at 8 kHz (each float lasts 64 frames), mono and stereo, and
# one with NaN and infinities among the samples.
clicks = [0.9 if i % 10 == 0 else 0.05 * math.sin(i) for i in range(400)]
write("pcm-clicks-mono", b"\x01\x00" + struct.pack("<%df" % len(clicks), *clicks))
write("pcm-clicks-stereo", b"\x01\x04" + struct.pack("<%df" % len(clicks), *clicks))
odd = [float("nan"), float("inf"), -float("inf"), 1e30, -1e-30, 0.5] * 40
write("pcm-non-finite", b"\x01\x02" + struct.pack("<%df" % len(odd), *odd))

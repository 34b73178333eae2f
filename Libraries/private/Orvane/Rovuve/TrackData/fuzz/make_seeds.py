#!/usr/bin/env python3
"""Writes the seed inputs of the blob fuzz target: one valid blob of each
kind (first byte selects the reader), in the layouts the readers expect, an
analyser's beat answer, and the regression inputs of faults once found."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "blob-corpus")
os.makedirs(out, exist_ok=True)

def anchors(items):
    data = struct.pack(">q", len(items))
    for pos, beat, nxt in items:
        data += struct.pack("<dqI4x", pos, beat, nxt)
    return data

grid = struct.pack(">dd?", 44100.0, 441000.0, True)
grid += anchors([(-88199.0, -4, 24), (441001.0, 20, 0)]) * 2
grid += struct.pack(">bd", 0, 0.0)

cues = struct.pack(">q", 8)
for i in range(8):
    name = b"Cue%d" % i if i % 2 else b""
    cues += bytes([len(name)]) + name + struct.pack(">d", 1000.0 * i if i % 3 else -1.0) + bytes([255, i, 2 * i, 3 * i])
cues += struct.pack(">d?d", 4410.0, True, 1.0)

loops = struct.pack("<q", 8)
for i in range(8):
    name = b"L%d" % i if i < 3 else b""
    loops += bytes([len(name)]) + name + struct.pack("<dd??", 100.0 * i, 100.0 * i + 50, i < 3, i < 3) + bytes([255, 1, 2, 3])

def grid_blob(original, working, valid=True, source=0, offset=0.0):
    return (struct.pack(">dd?", 44100.0, 441000.0, valid) + anchors(original) + anchors(working)
            + struct.pack(">bd", source, offset))

# An analyser's answer: a tempo change after 64 beats, source 0, both sets equal.
spb1, spb2 = 44100 * 60 / 126.0, 44100 * 60 / 128.0
answer = [(-4 * spb1, -4, 68), (64 * spb1, 64, 40), (64 * spb1 + 40 * spb2, 104, 0)]
analyzer = grid_blob(answer, answer)

# Regressions: originals whose beat counts are zero (a grid reset installed
# them and divided by zero), and anchors whose span underflows to a beat of
# zero samples.
zero_beats = grid_blob([(0.0, 0, 0), (1000.0, 4, 0)], [(-88199.0, -4, 24), (441001.0, 20, 0)])
underflow = grid_blob([(0.0, 0, 4), (5e-324, 4, 0)], [(0.0, 0, 4), (5e-324, 4, 0)])
underflow_original = grid_blob([(0.0, 0, 4), (5e-324, 4, 0)], [(-88199.0, -4, 24), (441001.0, 20, 0)])

overview = struct.pack(">qqd", 4, 10, 441.0) + bytes(range(12)) + bytes([9, 9, 9])
high = struct.pack(">qqd", 2, 2, 35.0) + bytes(range(12)) + bytes(6)
track = struct.pack(">dqdi", 44100.0, 13230000, 0.5, 7)

for name, sel, blob in [("grid", 0, grid), ("cues", 1, cues), ("loops", 2, loops),
                        ("overview", 3, overview), ("highres", 4, high), ("trackdata", 5, track),
                        ("grid-analyzer", 0, analyzer), ("regress-grid-original-zero-beats", 0, zero_beats),
                        ("regress-grid-span-underflow", 0, underflow),
                        ("regress-grid-original-span-underflow", 0, underflow_original)]:
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([sel]) + blob)

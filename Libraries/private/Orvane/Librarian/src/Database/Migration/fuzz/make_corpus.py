#!/usr/bin/env python3
"""Writes the seed inputs of Librarian_old_performance_fuzz into corpus/: the
old blobs of the migration fixtures (beat data compressed and raw, loops, hot
cues), as tests/fixtures/make_fixtures.py writes them, and a few broken shapes
(empty, a count that promises too much, a block that declares gigabytes)."""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(here, "..", "tests", "fixtures"))
import make_fixtures  # noqa: E402

corpus = os.path.join(here, "corpus")
os.makedirs(corpus, exist_ok=True)


def write(name, data):
    with open(os.path.join(corpus, name), "wb") as out:
        out.write(data)


for track in (1, 3, 4):
    stored = make_fixtures.beat_data_1_0_0(track)
    write("beat-data-%d" % track, stored)
    write("beat-data-raw-%d" % track, make_fixtures.q_uncompress(stored))
for track in (1, 2):
    write("loops-%d" % track, make_fixtures.loops_blob(make_fixtures.LOOPS[track]))
    write("cues-%d" % track, make_fixtures.cues_1_1_0(track))
write("empty", b"")
write("loops-count-too-large", struct.pack("<q", 1 << 40) + b"\x01x" + b"\x00" * 22)
write("declares-gigabytes", b"\x7f\xff\xff\xff\x78\x9c\x03\x00")

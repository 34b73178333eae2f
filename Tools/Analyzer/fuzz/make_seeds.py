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

# The evaluation's readers: a manifest (0), aubio tempo (1), aubio beat (2)
# and bpm-tools (3) outputs.
evaluation = os.path.join(os.path.dirname(os.path.abspath(__file__)), "evaluation-corpus")
os.makedirs(evaluation, exist_ok=True)


def write_evaluation(name, data):
    with open(os.path.join(evaluation, name), "wb") as f:
        f.write(data)


manifest = (b'{"set":"ci","tracks":[{"name":"a","file":"a.wav","style":"house","drums":true,"tempos":[120,126],'
            b'"beats":[0.5,1.0,1.5,2.0],"downbeats":[0],"changes":[1.2],"key":[9,true],"range":[78,155],"intro":0}]}')
write_evaluation("manifest", b"\x00" + manifest)
write_evaluation("manifest-outside", b"\x00" + manifest.replace(b'"a.wav"', b'"../a.wav"'))
write_evaluation("aubio-tempo", b"\x01124.53 bpm\n")
write_evaluation("aubio-beat", b"\x020.5\t\n1.0\t\n1.49\t\n")
write_evaluation("bpm-tools", b"\x03124.415\n")
write_evaluation("bpm-tools-nan", b"\x03nan\n")

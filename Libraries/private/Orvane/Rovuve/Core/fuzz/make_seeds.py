#!/usr/bin/env python3
# Writes the seed corpus of the WAV header fuzz target: a recorder header,
# a float header with a LIST chunk before the data, and a truncated one.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wav-corpus")
os.makedirs(here, exist_ok=True)


def fmt(format_tag, channels, rate, bits):
    align = channels * bits // 8
    return b"fmt " + struct.pack("<IHHIIHH", 16, format_tag, channels, rate, rate * align, align, bits)


def wav(chunks, data):
    body = b"WAVE" + b"".join(chunks) + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


seeds = {
    "pcm24": wav([fmt(1, 2, 44100, 24)], bytes(60)),
    "float-list": wav([fmt(3, 2, 48000, 32), b"LIST" + struct.pack("<I", 5) + b"INFOx\0"], bytes(32)),
    "truncated": wav([fmt(1, 1, 8000, 16)], bytes(10))[:30],
}
for name, blob in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(blob)

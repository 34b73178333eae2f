#!/usr/bin/env python3
"""Writes the Serato tag payloads the decoder's tests and fuzz target start
from, encoded from the format description with nothing but struct and base64.

Each seed file is one byte naming the payload kind (0 raw markers, 1 Base64
markers block, 2 Base64 markers payload, 3 raw beat grid, 4 Base64 beat grid
block) followed by the payload. Run from this folder; it rewrites
serato-corpus/.
"""
import base64
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "serato-corpus")


def entry(kind, data):
    return kind.encode() + b"\0" + struct.pack(">I", len(data)) + data


def cue(slot, ms, rgb, name):
    body = struct.pack(">HIBBBB", slot, ms, 0, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255) + b"\0\0"
    return entry("CUE", body + name.encode() + b"\0")


def loop(slot, start, end, rgb, name):
    body = struct.pack(">HII", slot, start, end) + b"\xff\xff\xff\xff" + struct.pack(">I", 0xFF000000 | rgb)
    body += b"\0\0"  # up to byte 20
    return entry("LOOP", body + name.encode() + b"\0")


def markers_payload(entries):
    inner = b"\x01\x01" + b"".join(entries)
    text = base64.b64encode(inner).rstrip(b"=")
    return b"\x01\x01" + text + b"\0"


def block(description, payload):
    return b"application/octet-stream\0\0" + description.encode() + b"\0" + payload


def grid(markers, terminal, bpm):
    out = b"\x01\x00" + struct.pack(">I", len(markers) + 1)
    for position, beats in markers:
        out += struct.pack(">fi", position, beats)
    return out + struct.pack(">ff", terminal, bpm) + b"\0"


GOOD_ENTRIES = [
    entry("COLOR", b"\0\xff\xff\xff"),
    cue(0, 1000, 0xCC0000, "Drop"),
    cue(3, 61500, 0x00CC00, ""),
    loop(1, 2000, 4000, 0x27AAE1, "Intro"),
    entry("BPMLOCK", b"\0"),
]

SEEDS = {
    "markers-raw": (0, markers_payload(GOOD_ENTRIES)),
    "markers-block-base64": (1, base64.b64encode(block("Serato Markers2", markers_payload(GOOD_ENTRIES)))),
    "markers-payload-base64": (2, base64.b64encode(markers_payload(GOOD_ENTRIES))),
    "markers-cue-too-short": (0, markers_payload([entry("CUE", b"\0\0\0\0")])),
    "markers-length-past-end": (0, markers_payload([cue(0, 1, 0, "a")[:-3]])),
    "markers-hostile-length": (0, markers_payload([b"CUE\0\xff\xff\xff\xf0" + b"\0" * 12])),
    "grid-raw": (3, grid([(0.05, 64)], 30.05, 128.0)),
    "grid-block-base64": (4, base64.b64encode(block("Serato BeatGrid", grid([], 0.5, 120.0)))),
    "grid-no-markers": (3, b"\x01\x00\0\0\0\0"),
    "grid-count-past-end": (3, b"\x01\x00\x7f\xff\xff\xff" + b"\0" * 8),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (kind, payload) in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(bytes([kind]) + payload)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the seed corpus of the decoder fuzz target: typical analyzer
conversations, and the malformed messages the decoder must refuse."""
import os
import struct
import zlib

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def msg(command, payload=b"", word0=0, crc=None, length=None):
    crc = zlib.crc32(payload) & 0xFFFFFFFF if crc is None else crc
    length = len(payload) if length is None else length
    return struct.pack("<iiqII", word0, command, length, crc, 0) + payload


grid = struct.pack("<dqI", 0.0, 0, 4) + b"\0" * 4 + struct.pack("<dqI", 20671.875, 1, 0) + b"\0" * 4
seeds = {
    "finished": msg(8) + msg(3, struct.pack("<f", 0.5)) + msg(4, grid) + msg(10, struct.pack("<d", 128.0)),
    "chunks": msg(8) + msg(5, b"\x01" * 40) + msg(6, b"\x02" * 64) + msg(7, b"\x03" * 128) + msg(9),
    "failed": msg(8) + msg(11),
    "start": msg(1, struct.pack("<iiBBBB", 58, 195, 1, 1, 1, 0) + "/tmp/track ü.flac".encode()),
    "badcrc": msg(8) + msg(10, struct.pack("<d", 128.0), crc=1),
    "badlength": msg(8) + msg(4, b"abc", length=-5),
    "hugelength": msg(4, b"", length=1 << 40),
    "unknown": msg(8) + msg(77, b"xyz"),
    "shortprogress": msg(8) + msg(3, b"\x00\x00"),
    "partial": (msg(8) + msg(10, struct.pack("<d", 128.0)))[:30],
    # Regression inputs: the limit's edges, a length whose sign bit alone is
    # set, a bad CRC between good messages, and a message cut inside its
    # header after a complete one.
    "limitexact": msg(8) + msg(7, b"", length=256 << 20),
    "limitpast": msg(8) + msg(7, b"", length=(256 << 20) + 1),
    "minlength": msg(4, b"", length=-(1 << 63)),
    "badcrcbetween": msg(8) + msg(6, b"\x02" * 9, crc=0) + msg(10, struct.pack("<d", 120.0)),
    "cutheader": msg(8) + msg(10, struct.pack("<d", 128.0))[:13],
}
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)

#!/usr/bin/env python3
"""Writes the Intel HEX firmware files the tests upgrade with.

Each file is made from seeded random bytes so it is the same on every build;
the build turns each one into its flash image with
`objcopy -I ihex -O binary --gap-fill 0xff`, which the end-to-end tests
compare the simulated flash against.

usage: make_hex_fixtures.py <output folder>
"""
import os
import random
import sys


def record(rtype, address, data):
    body = bytes([len(data), (address >> 8) & 0xFF, address & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper()


def data_records(rng, start, end, per_record, gaps, base=0):
    """Data records for [start, end) with `gaps` (list of [from, to)) left out.
    Addresses in the records are relative to `base`."""
    lines = []
    address = start
    while address < end:
        n = min(per_record, end - address)
        chunk = [rng.randrange(256) for _ in range(n)]
        if not any(g0 <= address < g1 for g0, g1 in gaps):
            lines.append(record(0x00, address - base, chunk))
        address += n
    return lines


def write(folder, name, lines, line_end):
    with open(os.path.join(folder, name), "w", newline="") as f:
        f.write(line_end.join(lines) + line_end)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)

    # 2115 family: the whole main array below 0x7F00, 16-byte records, CRLF,
    # an explicit extended linear address of 0, two gaps and a start address.
    rng = random.Random(2115)
    lines = [record(0x04, 0, [0x00, 0x00])]
    lines += data_records(rng, 0x0000, 0x7F00, 16, [(0x2000, 0x2100), (0x7000, 0x7020)])
    lines += [record(0x05, 0, [0x00, 0x00, 0x01, 0x00]), record(0x01, 0, [])]
    write(folder, "fw_2115.hex", lines, "\r\n")

    # A short image whose end is not a multiple of four, LF only.
    rng = random.Random(2116)
    lines = data_records(rng, 0x0000, 0x1233, 16, [(0x0400, 0x0410)])
    lines += [record(0x01, 0, [])]
    write(folder, "fw_odd_end.hex", lines, "\n")

    # 2210: main array below 0xBF00, 32-byte records, LF; the upper part is
    # addressed through an extended segment address (0x0800 · 16 = 0x8000).
    rng = random.Random(2210)
    lines = data_records(rng, 0x0000, 0x8000, 32, [(0x4000, 0x4400)])
    lines += [record(0x02, 0, [0x08, 0x00])]
    lines += data_records(rng, 0x8000, 0xBF00, 32, [], base=0x8000)
    lines += [record(0x01, 0, [])]
    write(folder, "fw_2210.hex", lines, "\n")

    # A small image for the run of the static program over FUSE.
    rng = random.Random(1)
    lines = data_records(rng, 0x0000, 0x0400, 16, []) + [record(0x01, 0, [])]
    write(folder, "fw_small.hex", lines, "\n")


if __name__ == "__main__":
    main()

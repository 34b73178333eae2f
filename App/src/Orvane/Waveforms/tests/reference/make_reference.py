#!/usr/bin/python3
"""Writes the expected results of the tile rasterizer and the row painter,
computed here from their formulas with numpy, independently of the C++ code.

    ./make_reference.py      (writes rasterizer.txt and rowpainter.txt; needs numpy)

Rasterizer: for each destination row r (H at the top down to 1) the
threshold t = |(r * (1/H) - 0.5) * 2| * 255 in single precision, truncated.
A band of height h covers the row when h > t. Band colour per channel:
((255 - s) * height) >> 8 + (s * strength) >> 8; coverage m = the colour's
alpha when covered; weights k = min(((m_mid * m_high) >> 8) + 256 - m_mid -
m_high, 255), w_low = (k * m_low) >> 8, w_mid = (m_mid * (255 - m_high)) >> 8,
w_high = m_high; channel = sum of (w * C) >> 8 over the bands.

Row painter: entry bytes b0..b5; u_k = b_k / 255 * g_k in single precision;
curve j's entry i = s * (e^(x*i/99) - 1) / (e^x - 1) with s = 10^(gain/20) and
x = 0.05 + (e^(2.7*shape) - 1) / (e^2.7 - 1) * 49.95; a value u reads entry
clamp(trunc(u * 99), 0, 99), capped at 1. Height pixel: red C1(u2), green
C0(u1), blue u0; colour pixel: red C3(u5), green C2(u4), blue u3 (each capped
at 1), alpha 1; a segment whose key is at or beyond the last entry stays
empty. A component v is stored as QColor does: c = round(v * 65535),
byte = (c - (c >> 8) + 128) >> 8.
"""

import numpy as np

f32 = np.float32


def threshold(r, h):
    t = abs((f32(r) * (f32(1.0) / f32(h)) - f32(0.5)) * f32(2.0)) * f32(255.0)
    return int(t)


def rasterize(heights, strengths, colours, width, height):
    # colours[band] = (height rgba, strength rgba)
    out = []
    for row in range(height):
        t = threshold(height - row, height)
        for x in range(width):
            c = []
            m = []
            for band in range(3):
                h = (heights[x] >> (8 * band)) & 0xFF
                s = (strengths[x] >> (8 * band)) & 0xFF
                hc, sc = colours[band]
                col = [(((255 - s) * hc[ch]) >> 8) + ((s * sc[ch]) >> 8) for ch in range(4)]
                c.append(col)
                m.append(col[3] if h > t else 0)
            k = min(((m[1] * m[2]) >> 8) + 1 + 255 - m[1] - m[2], 255)
            w = [(k * m[0]) >> 8, (m[1] * (255 - m[2])) >> 8, m[2]]
            ch = [sum((w[b] * c[b][i]) >> 8 for b in range(3)) & 0xFF for i in range(4)]
            out.append((ch[3] << 24) | (ch[0] << 16) | (ch[1] << 8) | ch[2])
    return out


def curve_table(shape, gain_db):
    scale = 10.0 ** (gain_db / 20.0)
    x = 0.05 + (np.exp(2.7 * shape) - 1.0) / (np.exp(2.7) - 1.0) * 49.95
    i = np.arange(100)
    return scale * (np.exp(x * i / 99.0) - 1.0) / (np.exp(x) - 1.0)


CURVES = [curve_table(0.116, 0.854), curve_table(0.214, 2.006), curve_table(0.268, 11.546),
          curve_table(0.046, 5.367)]


def look_up(j, u):
    i = int(np.clip(np.trunc(float(u) * 99.0), 0, 99))
    return min(CURVES[j][i], 1.0)


def qcolor_byte(v):
    c = int(v * 65535.0 + 0.5)
    return (c - (c >> 8) + 0x80) >> 8


def pixel(r, g, b):
    return (255 << 24) | (qcolor_byte(r) << 16) | (qcolor_byte(g) << 8) | qcolor_byte(b)


def paint_rows(key, entries, factors, tile_step, image_width):
    o = int((tile_step - image_width) / 2)  # truncates toward zero
    m = min(tile_step - o, len(entries) - key)
    heights = [0] * image_width
    colours = [0] * image_width
    if key >= len(entries):
        return heights, colours
    for i in range(max(0, m - o)):
        b = entries[max(0, key + o + i)]
        u = [f32(b[k]) / f32(255.0) * f32(factors[k]) for k in range(6)]
        heights[i] = pixel(look_up(1, u[2]), look_up(0, u[1]), min(float(u[0]), 1.0))
        colours[i] = pixel(look_up(3, u[5]), look_up(2, u[4]), min(float(u[3]), 1.0))
    return heights, colours


def hexes(values):
    return " ".join("%08x" % v for v in values)


def main():
    rng = np.random.RandomState(20240521)
    with open("rasterizer.txt", "w") as out:
        out.write("# width height, 3 lines of band colours (height rgba, strength rgba), heights, strengths,\n")
        out.write("# then the expected pixels row by row (hexadecimal 0xAARRGGBB)\n")
        for width, height in [(24, 9), (16, 6), (11, 7)]:
            heights = [int(v) for v in rng.randint(0, 1 << 24, size=width)]
            strengths = [int(v) for v in rng.randint(0, 1 << 24, size=width)]
            colours = [([int(v) for v in rng.randint(0, 256, size=4)], [int(v) for v in rng.randint(0, 256, size=4)])
                       for _ in range(3)]
            out.write("case %d %d\n" % (width, height))
            for hc, sc in colours:
                out.write(" ".join(str(v) for v in hc + sc) + "\n")
            out.write(hexes(heights) + "\n")
            out.write(hexes(strengths) + "\n")
            out.write(hexes(rasterize(heights, strengths, colours, width, height)) + "\n")
    with open("rowpainter.txt", "w") as out:
        out.write("# key tileStep imageWidth entryCount, factors, entries (6 bytes each, hexadecimal),\n")
        out.write("# then the expected height row and colour row (hexadecimal 0xAARRGGBB)\n")
        entries = [[int(v) for v in rng.randint(0, 256, size=6)] for _ in range(90)]
        factors = [1.0, 1.25, 1.5, 1.0, 2.0, 0.75]
        for key, tile_step, image_width in [(0, 16, 64), (32, 16, 64), (80, 16, 64), (40, 40, 48)]:
            heights, colours = paint_rows(key, entries, factors, tile_step, image_width)
            out.write("case %d %d %d %d\n" % (key, tile_step, image_width, len(entries)))
            out.write(" ".join(repr(f) for f in factors) + "\n")
            out.write(" ".join("%02x%02x%02x%02x%02x%02x" % tuple(e) for e in entries) + "\n")
            out.write(hexes(heights) + "\n")
            out.write(hexes(colours) + "\n")


if __name__ == "__main__":
    main()

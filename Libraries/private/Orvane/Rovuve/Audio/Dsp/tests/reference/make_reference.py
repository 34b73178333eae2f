#!/usr/bin/env python3
"""Writes expected.txt: responses of the channel filters computed straight
from their textbook formulas with numpy/scipy, independent of the C++ code.

Run from this folder with /usr/bin/python3 make_reference.py; commit both files.
Line formats (magnitudes are linear):
  rbj_lowpass  fs fc q  magnitude_at_fc
  rbj_highpass fs fc q  magnitude_at_fc
  isolate lowXO highXO gLow gMid gHigh freq magnitude   (freq 0 = DC, -1 = Nyquist)
  norm g0 g1 g2 g3 freq magnitude                       (gains in dB)
  trim position gain
"""
import numpy as np
from scipy import signal

FS = 44100.0


def rbj(kind, f0, q, fs=FS):
    w = 2 * np.pi * f0 / fs
    cs, alpha = np.cos(w), np.sin(w) / (2 * q)
    if kind == 'lp':
        b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
    else:
        b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
    a = [1 + alpha, -2 * cs, 1 - alpha]
    return np.array(b) / a[0], np.array(a) / a[0]


def response(b, a, freq):
    w = np.pi if freq < 0 else 2 * np.pi * freq / FS
    _, h = signal.freqz(b, a, worN=[w])
    return h[0]


def shelf(low, fc, gain_db):
    # Prewarped second-order sections s^2 + (k/Q)s + k^2 through the bilinear
    # transform; low shelf: zeros at k, poles at k/A (DC gain = gain);
    # high shelf: zeros at k, poles at kA, scaled to DC 0 dB (Nyquist = gain).
    k = np.tan(np.pi * fc / FS)
    A = 10 ** (abs(gain_db) / 40)
    Q = 0.7

    def sec(kk):
        return np.array([1 + kk / Q + kk * kk, 2 * (kk * kk - 1), 1 - kk / Q + kk * kk])
    boost = gain_db >= 0
    if low:
        z, p, s = (sec(k), sec(k / A), 1.0) if boost else (sec(k / A), sec(k), 1.0)
    else:
        z, p, s = (sec(k), sec(k * A), A * A) if boost else (sec(k * A), sec(k), 1 / (A * A))
    return s * z / p[0], p / p[0]


lines = []
for fs in (44100.0, 48000.0):
    for fc, q in ((100.0, 0.7071), (1000.0, 0.5), (5000.0, 2.0), (15000.0, 0.7)):
        for kind in ('lp', 'hp'):
            b, a = rbj(kind, fc, q, fs)
            w = 2 * np.pi * fc / fs
            _, h = signal.freqz(b, a, worN=[w])
            lines.append('rbj_%s %g %g %g %.9g' % ('lowpass' if kind == 'lp' else 'highpass', fs, fc, q, abs(h[0])))

for lo, hi in ((250, 2500), (100, 1000), (800, 8000)):
    for gl, gm, gh in ((1, 1, 1), (0, 1, 1), (1, 1, 0), (3.1623, 0.5, 0.25), (0.0, 0.0, 0.0)):
        bl, al = rbj('lp', lo, 0.5)
        bh_lo, ah_lo = rbj('hp', lo, 0.5)
        bl_hi, al_hi = rbj('lp', hi, 0.5)
        bh, ah = rbj('hp', hi, 0.5)
        for f in (0, -1, 1000.0):
            h = (gl * response(bl, al, f) + gh * response(bh, ah, f)
                 - gm * response(bh_lo, ah_lo, f) * response(bl_hi, al_hi, f))
            lines.append('isolate %d %d %g %g %g %g %.9g' % (lo, hi, gl, gm, gh, f, abs(h)))

for gains in ((0, 0, 0, 0), (-15, 0, 0, 0), (6, 0, 0, 0), (0, 0, 0, -15), (0, 0, 0, 6), (0, 4, -4, 0),
              (-10, 3, -3, 5)):
    for f in (0, -1, 1000.0):
        h = 1.0
        for band, (fc, g) in enumerate(zip((360.0, 360.0, 2000.0, 2500.0), gains)):
            b, a = shelf(band == 0, fc, g)
            h *= response(b, a, f)
        lines.append('norm %g %g %g %g %g %.9g' % (*gains, f, abs(h)))

trim_db = {1: -77, 16: -40, 32: -16, 63: -0.1667, 64: 0.0625, 96: 6.125, 127: 19.5}
lines.append('trim 0 0')
for pos, db in trim_db.items():
    lines.append('trim %d %.9g' % (pos, 10 ** (db / 20) * 10 ** (-14 / 20)))

with open('expected.txt', 'w') as out:
    out.write('\n'.join(lines) + '\n')
print('%d reference values' % len(lines))

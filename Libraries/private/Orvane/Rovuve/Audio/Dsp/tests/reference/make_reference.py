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
  xfader row position gain          crossfader curve (measured rows and derived rows)
  chfader row position gain         channel-fader curve
  limiter thresholdDb kneeDb makeUpDb inputDb outputDb   steady state of a constant level
  metronome rate bpm numerator denominator click onset accented amplitude halfPeriod
"""
import numpy as np
from scipy import signal
from scipy.interpolate import PchipInterpolator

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

# --- fader curves -----------------------------------------------------------
# Measured rows: level in dB at some positions, the last knot being the first
# position at unity. Between knots a monotone cubic (PCHIP); below the first
# knot the first segment's slope continues.
XF_ROWS = {
    0: [(3, -80.0), (16, -39.25), (32, -19.63), (64, -5.91), (96, -1.97), (112, -0.97), (124, -0.22), (127, 0.0)],
    8: [(3, -69.40), (16, -18.65), (32, -5.27), (60, 0.0)],
    15: [(3, -8.15), (16, -1.81), (32, -0.13), (37, 0.0)],
}
XF_UNITY = [127, 117, 115, 113, 109, 102, 93, 73, 60, 58, 58, 56, 54, 51, 46, 37, 3]
CH_ROWS = {
    8: [(3, -105.38), (16, -73.14), (32, -51.68), (64, -27.12), (96, -11.02), (112, -5.18), (124, -1.04), (127, 0.0)],
    10: [(3, -98.55), (16, -56.88), (32, -33.22), (64, -14.39), (96, -4.71), (112, -1.98), (124, -0.40), (127, 0.0)],
    15: [(3, -41.63), (16, -5.72), (32, -1.14), (50, 0.0)],
}


def measured(knots):
    x = np.array([k[0] for k in knots], float)
    y = np.array([k[1] for k in knots], float)
    p = PchipInterpolator(x, y)
    slope = (y[1] - y[0]) / (x[1] - x[0])

    def db(pos):
        if pos >= x[-1]:
            return 0.0
        if pos <= x[0]:
            return y[0] + (pos - x[0]) * slope
        return float(p(pos))
    return db, x[-1]


def xfader_gain(row, pos):
    if pos < 3:
        return 0.0
    if pos >= XF_UNITY[row]:
        return 1.0
    if row in XF_ROWS:
        return 10 ** (measured(XF_ROWS[row])[0](pos) / 20)
    lo, hi = (0, 8) if row < 8 else (8, 15)
    (dlo, ulo), (dhi, uhi) = measured(XF_ROWS[lo]), measured(XF_ROWS[hi])
    w = (row - lo) / (hi - lo)
    u = XF_UNITY[row]
    db = (1 - w) * dlo(pos * ulo / u) + w * dhi(pos * uhi / u)
    return 10 ** (min(max(db, dlo(pos)), dhi(pos)) / 20)


def chfader_gain(row, pos):
    if pos == 127:
        return 1.0
    if row == 0:
        return 1.0 if pos >= 125 else 0.0
    if row == 16:
        return 1.0 if pos >= 3 else 0.0
    if pos == 0:
        return 0.0
    if row in CH_ROWS:
        return 10 ** (measured(CH_ROWS[row])[0](pos) / 20)
    lo, hi = (0, 8) if row < 8 else (8, 10) if row < 10 else (10, 15)
    w = (row - lo) / (hi - lo)
    return (1 - w) * chfader_gain(lo, pos) + w * chfader_gain(hi, pos)


# The measured rows at their table points, straight from the dB figures.
TABLE_POINTS = (0, 3, 16, 32, 64, 96, 112, 124, 127)
XF_TABLE = {0: (None, -80.00, -39.25, -19.63, -5.91, -1.97, -0.97, -0.22, 0.0),
            8: (None, -69.40, -18.65, -5.27, 0, 0, 0, 0, 0),
            15: (None, -8.15, -1.81, -0.13, 0, 0, 0, 0, 0),
            16: (None, 0, 0, 0, 0, 0, 0, 0, 0)}
CH_TABLE = {0: (None, None, None, None, None, None, None, None, 0.0),
            8: (None, -105.38, -73.14, -51.68, -27.12, -11.02, -5.18, -1.04, 0.0),
            10: (None, -98.55, -56.88, -33.22, -14.39, -4.71, -1.98, -0.40, 0.0),
            15: (None, -41.63, -5.72, -1.14, 0, 0, 0, 0, 0),
            16: (None, 0, 0, 0, 0, 0, 0, 0, 0)}
for name, table in (('xfader', XF_TABLE), ('chfader', CH_TABLE)):
    for row, dbs in table.items():
        for pos, db in zip(TABLE_POINTS, dbs):
            lines.append('%s %d %d %.9g' % (name, row, pos, 0.0 if db is None else 10 ** (db / 20)))
# Derived rows at a spread of positions, and each crossfader row's unity edge.
for row in (2, 5, 11, 13):
    for pos in (2, 3, 10, 40, 70, 100, 126):
        lines.append('xfader %d %d %.9g' % (row, pos, xfader_gain(row, pos)))
for row in range(17):
    for pos in (XF_UNITY[row] - 1, XF_UNITY[row]):
        lines.append('xfader %d %d %.9g' % (row, pos, xfader_gain(row, pos)))
for row in (3, 9, 12):
    for pos in (1, 2, 10, 40, 70, 100, 125, 126):
        lines.append('chfader %d %d %.9g' % (row, pos, chfader_gain(row, pos)))

# --- limiter: steady output level for a constant input level ------------------
# Below threshold - knee: input + make-up; above threshold + knee: threshold +
# make-up; in the knee the quadratic that joins the two.
for thr, knee, mk in ((0.0, 0.1, 0.0), (-6.0, 2.0, 0.0), (-12.0, 6.0, 3.0), (-20.0, 10.0, 10.0)):
    for lvl in (-30.0, -15.0, -10.0, -8.0, -6.5, -6.0, -5.0, -3.0, -1.0, 0.0, 6.0):
        y = lvl - thr
        if y < -knee:
            out = lvl + mk
        elif y > knee:
            out = thr + mk
        else:
            out = lvl + mk - (y + knee) ** 2 / (4 * knee)
        lines.append('limiter %g %g %g %g %.9g' % (thr, knee, mk, lvl, out))

# --- metronome: click onsets of the first bars ----------------------------------
# A click starts on every beat (every half beat in x/8), accented on the bar's
# first beat; its first sample is the start amplitude times one decay step.
for rate, bpm, num, den in ((44100.0, 120.0, 4, 4), (44100.0, 120.0, 6, 8), (48000.0, 128.0, 3, 4)):
    level, accent, decay, pitch, accent_pitch = 0.5, 0.2, 0.5, 0.5, 0.5
    decay_factor = np.exp(-np.exp(7 - 4.5 * decay) / rate)
    beat_half = rate / (250 * 16 ** pitch)
    bar_half = beat_half / 4 ** accent_pitch
    click_beats = 4.0 / den           # beats between clicks: 1 for /4, 0.5 for /8
    per_bar = num
    for c in range(9):
        onset = c * click_beats * 60.0 / bpm * rate
        accented = c % per_bar == 0
        amp = (1 + accent if accented else 1 - accent) * level * decay_factor
        lines.append('metronome %g %g %d %d %d %.6f %d %.9g %.9g' % (
            rate, bpm, num, den, c, onset, accented, amp, bar_half if accented else beat_half))

with open('expected.txt', 'w') as out:
    out.write('\n'.join(lines) + '\n')
print('%d reference values' % len(lines))

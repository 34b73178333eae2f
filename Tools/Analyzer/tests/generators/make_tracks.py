#!/usr/bin/env python3
"""Writes the analyzer's evaluation tracks: Standard MIDI files of our own in
many styles, rendered to WAV with FluidSynth and the General MIDI sound font
of the Debian package fluid-soundfont-gm, and a manifest with what is known
about each track by construction (every beat, the bar lines, the tempo
changes, the key).

    make_tracks.py OUT_DIR [--set ci|full] [--jobs N]

The set "ci" is the short one the test suite checks; "full" adds longer
versions, more tempos and the 20-minute track. Rendering is cached: a WAV is
made again only when its MIDI file changed. Only the standard library is used.

The truth: a note written at MIDI time t sounds at t plus up to one 64-frame
block of the synthesizer (its events start at block boundaries), so a beat's
truth is its MIDI time plus half a block.
"""
import argparse
import concurrent.futures
import hashlib
import json
import math
import os
import random
import shutil
import struct
import subprocess
import sys

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
TICKS = 960  # per quarter note
SYNTH_BLOCK = 64

# The tempo ranges the DJ chooses from on the unit (besides the empty entry,
# 58-195); a track is analysed with the one that leaves its tempo furthest
# from both ends, as a DJ would pick it.
PRODUCT_RANGES = [(58, 115), (68, 135), (78, 155), (88, 175), (98, 195)]

# General MIDI: programs (0-based) and drum keys (channel 10).
PIANO, EPIANO, ORGAN, GUITAR_CLEAN, GUITAR_DIST, BASS_FINGER, BASS_SYNTH = 0, 4, 16, 27, 30, 33, 38
STRINGS, PIZZICATO, PAD_WARM, CHOIR, SYNTH_LEAD, BRASS = 48, 45, 89, 52, 81, 61
KICK, RIM, SNARE, CLAP, HAT, HAT_PEDAL, HAT_OPEN, CRASH, RIDE, TOM_LOW, SHAKER = 36, 37, 38, 39, 42, 44, 46, 49, 51, 45, 70
DRUMS = 9

MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]  # natural; the dominant is raised below


def chord(tonic, minor, degree):
    """Triad on a scale degree (0-based) as pitch classes, root first."""
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    notes = [(tonic + scale[(degree + 2 * i) % 7]) % 12 for i in range(3)]
    if minor and degree == 4:  # the dominant of harmonic minor: major
        notes[1] = (notes[1] + 1) % 12
    return notes


# Progressions, one chord a bar, eight bars, that each say their key as songs
# do: the tonic chord opens both halves, and the cadences lead to it.
MAJOR_PROGRESSIONS = [[0, 4, 5, 3, 0, 4, 3, 4], [0, 3, 4, 0, 0, 5, 3, 4], [0, 5, 3, 4, 0, 5, 4, 0], [0, 3, 0, 4, 0, 3, 4, 0]]
MINOR_PROGRESSIONS = [[0, 5, 6, 4, 0, 5, 3, 4], [0, 3, 4, 0, 0, 6, 5, 4], [0, 6, 5, 4, 0, 3, 4, 0], [0, 3, 6, 4, 0, 5, 4, 0]]


class Song:
    """Notes on a beat timeline; beat 0 is the first beat of the music."""

    def __init__(self, rng):
        self.rng = rng
        self.notes = []  # (beat, channel, key, velocity, beats long)
        self.programs = {}

    def program(self, channel, program):
        self.programs[channel] = program

    def note(self, beat, channel, key, velocity, length=0.25):
        velocity = max(1, min(127, int(velocity)))
        self.notes.append((beat, channel, key, velocity, length))

    def hit(self, beat, key, velocity, jitter=6):
        self.note(beat, DRUMS, key, velocity + self.rng.randint(-jitter, jitter), 0.1)


def pitch(pc, octave):
    return 12 * (octave + 1) + pc


class Arrangement:
    """What plays in one bar of a style, given the bar's chord."""

    def __init__(self, song, tonic, minor, progression):
        self.song = song
        self.tonic = tonic
        self.minor = minor
        self.progression = progression

    def chord_of(self, bar):
        return chord(self.tonic, self.minor, self.progression[bar % len(self.progression)])


def pad(a, start, bar, channel, velocity=55, octave=4, beats=4.0):
    for pc in a.chord_of(bar):
        a.song.note(start, channel, pitch(pc, octave), velocity, beats)


def bass_note(a, beat, bar, channel, velocity, length, octave=2):
    a.song.note(beat, channel, pitch(a.chord_of(bar)[0], octave), velocity, length)


def style_house(a, bar, start, drums, music):
    s = a.song
    if drums:
        for b in range(4):
            s.hit(start + b, KICK, 112)
            s.hit(start + b + 0.5, HAT_OPEN, 70)
            for q in (0.25, 0.75):
                s.hit(start + b + q, HAT, 45)
        s.hit(start + 1, CLAP, 95)
        s.hit(start + 3, CLAP, 95)
        if bar % 8 == 0:
            s.hit(start, CRASH, 90)
    if music:
        pad(a, start, bar, 1, 50)
        for b in range(4):
            bass_note(a, start + b + 0.5, bar, 2, 95, 0.4)
        for off in (0.0, 1.5, 3.0):
            for pc in a.chord_of(bar):
                s.note(start + off, 3, pitch(pc, 5), 70 if off == 0 else 55, 0.3)


def style_techno(a, bar, start, drums, music):
    s = a.song
    if drums:
        for b in range(4):
            s.hit(start + b, KICK, 118)
            s.hit(start + b + 0.5, HAT, 75)
            s.hit(start + b + 0.75, RIM, 40)
        if bar % 4 == 0:
            s.hit(start, CRASH, 80)
        s.hit(start + 1, CLAP, 70)
        s.hit(start + 3, CLAP, 70)
    if music:
        pad(a, start, bar, 1, 45, octave=4)
        for q in range(16):
            if q % 4 != 0:
                bass_note(a, start + q * 0.25, bar, 2, 70 + (10 if q % 2 else 0), 0.2)


def style_breakbeat(a, bar, start, drums, music):
    s = a.song
    if drums:
        for b in (0.0, 1.5, 2.5):
            s.hit(start + b, KICK, 110)
        s.hit(start + 1, SNARE, 105)
        s.hit(start + 3, SNARE, 105)
        s.hit(start + 3.75, SNARE, 50)
        for e in range(8):
            s.hit(start + e * 0.5, HAT, 65 if e % 2 == 0 else 50)
        if bar % 8 == 0:
            s.hit(start, CRASH, 95)
    if music:
        pad(a, start, bar, 1, 55, octave=4)
        bass_note(a, start, bar, 2, 100, 1.4)
        bass_note(a, start + 1.5, bar, 2, 85, 0.9)
        bass_note(a, start + 2.5, bar, 2, 85, 1.4)


def style_hiphop(a, bar, start, drums, music, swing=0.62):
    s = a.song
    if drums:
        for b in (0.0, 0.75, 2.5):
            s.hit(start + b, KICK, 112)
        s.hit(start + 1, SNARE, 108)
        s.hit(start + 3, SNARE, 108)
        for b in range(4):
            s.hit(start + b, HAT, 70)
            s.hit(start + b + swing, HAT, 50)
    if music:
        for off, length in ((0.0, 1.5), (2.0 - (1 - swing), 1.0)):
            for pc in a.chord_of(bar):
                s.note(start + off, 1, pitch(pc, 4), 70, length)
        bass_note(a, start, bar, 2, 105, 0.7)
        bass_note(a, start + 2.5, bar, 2, 90, 0.7)


def style_rock(a, bar, start, drums, music):
    s = a.song
    if drums:
        s.hit(start, KICK, 115)
        s.hit(start + 2, KICK, 110)
        s.hit(start + 2.5, KICK, 95)
        s.hit(start + 1, SNARE, 115)
        s.hit(start + 3, SNARE, 115)
        for e in range(8):
            s.hit(start + e * 0.5, HAT, 70 if e % 2 == 0 else 55)
        if bar % 4 == 0:
            s.hit(start, CRASH, 105)
    if music:
        # Keys hold the chord under the power chords, whose missing third
        # would leave major and minor to guessing.
        pad(a, start, bar, 3, 65, octave=4)
        root = a.chord_of(bar)[0]
        for e in range(8):
            for p in (pitch(root, 3), pitch((root + 7) % 12, 3)):
                s.note(start + e * 0.5, 1, p, 90 if e % 2 == 0 else 75, 0.45)
            bass_note(a, start + e * 0.5, bar, 2, 95 if e == 0 else 80, 0.45)


def style_dnb(a, bar, start, drums, music):
    s = a.song
    if drums:
        s.hit(start, KICK, 118)
        s.hit(start + 2.5, KICK, 110)
        s.hit(start + 1, SNARE, 115)
        s.hit(start + 3, SNARE, 115)
        for e in range(8):
            s.hit(start + e * 0.5, RIDE if e % 2 == 0 else HAT, 60)
        if bar % 8 == 0:
            s.hit(start, CRASH, 95)
    if music:
        pad(a, start, bar, 1, 50, octave=4)
        bass_note(a, start, bar, 2, 105, 2.4, octave=1)
        bass_note(a, start + 2.5, bar, 2, 95, 1.4, octave=1)


def style_reggae(a, bar, start, drums, music):
    s = a.song
    if drums:
        s.hit(start + 2, KICK, 110)
        s.hit(start + 2, RIM, 100)
        for e in range(8):
            s.hit(start + e * 0.5, HAT, 55 if e % 2 == 0 else 45)
        if bar % 8 == 0:
            s.hit(start, CRASH, 80)
    if music:
        for b in range(4):
            for pc in a.chord_of(bar):
                s.note(start + b + 0.5, 1, pitch(pc, 5), 80, 0.2)
        bass_note(a, start, bar, 2, 100, 1.0)
        bass_note(a, start + 1.5, bar, 2, 85, 0.5)
        bass_note(a, start + 2.5, bar, 2, 90, 1.0)


def style_ballad(a, bar, start, drums, music):
    s = a.song
    ch = a.chord_of(bar)
    bass_note(a, start, bar, 0, 85, 3.9)
    arpeggio = [pitch(ch[0], 3), pitch(ch[1], 4), pitch(ch[2], 4), pitch(ch[0], 5)]
    for e in range(8):
        s.note(start + e * 0.5, 0, arpeggio[[0, 1, 2, 3, 2, 1, 2, 3][e]], 72 if e == 0 else 55, 0.5)
    pad(a, start, bar, 1, 45, octave=4)


def style_piano(a, bar, start, drums, music):
    s = a.song
    ch = a.chord_of(bar)
    bass_note(a, start, bar, 0, 100, 1.9)
    bass_note(a, start + 2, bar, 0, 80, 1.9)
    for b in range(4):
        for pc in ch:
            s.note(start + b, 0, pitch(pc, 4), 85 if b == 0 else 62, 0.9)


def style_strings(a, bar, start, drums, music):
    s = a.song
    ch = a.chord_of(bar)
    for half in (0, 2):
        for pc in ch:
            s.note(start + half, 1, pitch(pc, 4), 80 if half == 0 else 62, 1.95)
    for b in range(4):
        s.note(start + b, 0, pitch(ch[0] if b % 2 == 0 else ch[2], 2), 100 if b == 0 else 75, 0.5)


STYLES = {
    "house": (style_house, {1: PAD_WARM, 2: BASS_SYNTH, 3: ORGAN}, True),
    "techno": (style_techno, {1: PAD_WARM, 2: BASS_SYNTH}, True),
    "breakbeat": (style_breakbeat, {1: EPIANO, 2: BASS_FINGER}, True),
    "hiphop": (style_hiphop, {1: EPIANO, 2: BASS_FINGER}, True),
    "rock": (style_rock, {1: GUITAR_DIST, 2: BASS_FINGER, 3: ORGAN}, True),
    "dnb": (style_dnb, {1: PAD_WARM, 2: BASS_SYNTH}, True),
    "reggae": (style_reggae, {1: ORGAN, 2: BASS_FINGER}, True),
    "ballad": (style_ballad, {0: PIANO, 1: STRINGS}, False),
    "piano": (style_piano, {0: PIANO}, False),
    "strings": (style_strings, {0: PIZZICATO, 1: STRINGS}, False),
}


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    return bytes(reversed(out))


def track_chunk(events):
    """events: (tick, order, bytes); written in time order."""
    data = bytearray()
    now = 0
    for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
        data += vlq(tick - now) + message
        now = tick
    data += vlq(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + bytes(data)


def tempo_events(tempo_map):
    """tempo_map: [(tick, microseconds per quarter)]."""
    events = [(0, 0, b"\xff\x58\x04\x04\x02\x18\x08")]
    for tick, uspq in tempo_map:
        events.append((tick, 1, b"\xff\x51\x03" + struct.pack(">I", uspq)[1:]))
    return events


def seconds_at(tick, tempo_map):
    seconds = 0.0
    for i, (start, uspq) in enumerate(tempo_map):
        end = tempo_map[i + 1][0] if i + 1 < len(tempo_map) else None
        if end is not None and tick > end:
            seconds += (end - start) * uspq / 1e6 / TICKS
            continue
        return seconds + (tick - start) * uspq / 1e6 / TICKS
    return seconds


def write_midi(path, song, tempo_map, intro_ticks):
    tracks = [track_chunk(tempo_events(tempo_map))]
    channels = sorted({n[1] for n in song.notes} | set(song.programs))
    for channel in channels:
        events = []
        if channel in song.programs:
            events.append((0, 0, bytes([0xC0 | channel, song.programs[channel]])))
        for beat, ch, key, velocity, length in song.notes:
            if ch != channel:
                continue
            on = intro_ticks + int(round(beat * TICKS))
            off = on + max(1, int(round(length * TICKS)))
            events.append((on, 2, bytes([0x90 | ch, key, velocity])))
            events.append((off, 1, bytes([0x80 | ch, key, 0])))
        tracks.append(track_chunk(events))
    header = b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), TICKS)
    data = header + b"".join(tracks)
    with open(path, "wb") as f:
        f.write(data)
    return data


def product_range(bpm):
    def margin(r):
        return min(math.log(bpm / r[0]), math.log(r[1] / bpm))

    return max(PRODUCT_RANGES, key=margin)


def make_track(plan, out_dir):
    """plan: dict with name, style, bpm, seconds and optional change_bpm
    (from the middle bar on), pickup (beats before the first bar line),
    intro (seconds of silence), gain, breakdown (bars without drums from the
    second quarter), key (tonic pitch class, minor), seed."""
    rng = random.Random(plan["seed"])
    style, programs, has_drums = STYLES[plan["style"]]
    song = Song(rng)
    for channel, program in programs.items():
        song.program(channel, program)
    tonic, minor = plan["key"]
    progression = rng.choice(MINOR_PROGRESSIONS if minor else MAJOR_PROGRESSIONS)
    arrangement = Arrangement(song, tonic, minor, progression)
    bpm = plan["bpm"]
    pickup = plan.get("pickup", 0)
    bars = max(4, int(plan["seconds"] * bpm / 60.0 / 4.0))
    breakdown = plan.get("breakdown", 0)
    break_from = bars // 4 if breakdown else bars
    # Every 64 bars of a long track a breakdown of 16 without drums.
    long_breaks = plan.get("long_breaks", False)
    for bar in range(bars):
        start = pickup + 4 * bar
        drums = has_drums and not (break_from <= bar < break_from + breakdown)
        if long_breaks and bar % 64 >= 48:
            drums = False
        style(arrangement, bar, start, drums, True)
    if pickup:
        # The pickup: a fill and a rising line into the first bar.
        for b in range(pickup):
            if has_drums:
                song.hit(b, SNARE, 70 + 10 * b)
                song.hit(b + 0.5, SNARE, 60 + 10 * b)
            song.note(b, 0 if not has_drums else 1, pitch(chord(tonic, minor, 4)[b % 3], 4), 70, 0.9)
    # A last tonic chord, so the track ends at home.
    end_beat = pickup + 4 * bars
    for pc in chord(tonic, minor, 0):
        song.note(end_beat, 1 if 1 in programs else 0, pitch(pc, 4), 70, 2.0)

    uspq = int(round(60e6 / bpm))
    tempo_map = [(0, uspq)]
    change_bpm = plan.get("change_bpm")
    change_tick = None
    intro_ticks = 0
    if plan.get("intro"):
        intro_ticks = int(round(plan["intro"] * 1e6 / uspq * TICKS))
    if change_bpm:
        change_tick = intro_ticks + (pickup + 4 * (bars // 2)) * TICKS
        tempo_map.append((change_tick, int(round(60e6 / change_bpm))))
    midi = write_midi(os.path.join(out_dir, plan["name"] + ".mid"), song, tempo_map, intro_ticks)

    latency = 0.5 * SYNTH_BLOCK / plan.get("rate", 44100)
    beats = [seconds_at(intro_ticks + k * TICKS, tempo_map) + latency for k in range(end_beat + 1)]
    downbeats = list(range(pickup, end_beat + 1, 4))
    segments = [60e6 / uspq]
    changes = []
    if change_tick is not None:
        segments.append(60e6 / tempo_map[1][1])
        changes.append(seconds_at(change_tick, tempo_map) + latency)
    return midi, {
        "name": plan["name"],
        "file": plan["name"] + ".wav",
        "style": plan["style"],
        "drums": has_drums,
        "tempos": segments,
        "beats": beats,
        "downbeats": downbeats,
        "changes": changes,
        "key": [tonic, minor],
        "range": list(product_range(max(segments) if len(segments) == 1 else math.sqrt(segments[0] * segments[-1]))),
        "sampleRate": plan.get("rate", 44100),
        "gain": plan.get("gain", 0.4),
        "intro": plan.get("intro", 0.0),
        "pickup": pickup,
    }


def render(midi_path, wav_path, rate, gain, digest):
    stamp = wav_path + ".md5"
    if os.path.exists(wav_path) and os.path.exists(stamp):
        with open(stamp) as f:
            if f.read().strip() == digest:
                return False
    tmp = wav_path + ".part.wav"
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "%g" % gain, "-r", str(rate), "-F", tmp, SOUND_FONT, midi_path],
                   check=True, stdout=subprocess.DEVNULL)
    os.replace(tmp, wav_path)
    with open(stamp, "w") as f:
        f.write(digest + "\n")
    return True


def track_list(which):
    # (style, tempos): decimals as a DJ's library has them.
    drum_styles = [
        ("house", [122.0, 124.37, 126.5, 128.0]),
        ("techno", [130.25, 133.0, 127.8]),
        ("breakbeat", [128.6, 136.0, 132.0]),
        ("hiphop", [88.5, 93.0, 96.75]),
        ("rock", [112.4, 104.0, 142.0]),
        ("dnb", [172.0, 174.5, 170.3]),
        ("reggae", [74.5, 78.2, 71.0]),
    ]
    plain_styles = [
        ("ballad", [68.0, 72.5, 80.0]),
        ("piano", [84.0, 96.4, 108.0]),
        ("strings", [76.0, 90.0, 100.5]),
    ]
    keys = [(t, m) for t in range(12) for m in (False, True)]
    plans = []
    seconds = 40.0 if which == "ci" else 75.0
    count = 2 if which == "ci" else 3
    n = 0

    def add(**plan):
        nonlocal n
        plan.setdefault("seconds", seconds)
        plan.setdefault("key", keys[(n * 7) % len(keys)])
        plan.setdefault("seed", 1000 + n)
        plans.append(plan)
        n += 1

    for style, tempos in drum_styles:
        for i, bpm in enumerate(tempos[:count]):
            add(name="%s-%s" % (style, str(bpm).replace(".", "_")), style=style, bpm=bpm)
    for style, tempos in plain_styles:
        for i, bpm in enumerate(tempos[:count]):
            add(name="%s-%s" % (style, str(bpm).replace(".", "_")), style=style, bpm=bpm)
    # What the grid must stand: a pickup, a silent intro, a quiet track, a
    # breakdown, 48 kHz, and changes of tempo.
    add(name="house-pickup", style="house", bpm=125.0, pickup=1)
    add(name="rock-pickup", style="rock", bpm=118.3, pickup=2)
    add(name="techno-intro", style="techno", bpm=131.0, intro=7.3)
    add(name="house-quiet", style="house", bpm=123.4, gain=0.025)
    add(name="breakbeat-breakdown", style="breakbeat", bpm=134.0, breakdown=4)
    add(name="house-48k", style="house", bpm=127.0, rate=48000)
    add(name="house-change", style="house", bpm=120.0, change_bpm=126.0, seconds=seconds + 20)
    add(name="rock-change", style="rock", bpm=140.0, change_bpm=132.0, seconds=seconds + 20)
    if which == "full":
        add(name="hiphop-intro", style="hiphop", bpm=91.2, intro=4.85)
        add(name="dnb-pickup", style="dnb", bpm=173.0, pickup=1)
        add(name="piano-quiet", style="piano", bpm=92.0, gain=0.025)
        add(name="techno-change", style="techno", bpm=128.0, change_bpm=132.0, seconds=seconds + 20)
        add(name="hiphop-change", style="hiphop", bpm=90.0, change_bpm=94.5, seconds=seconds + 20)
        add(name="house-20min", style="house", bpm=127.35, seconds=1200.0, long_breaks=True)
    return plans


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--set", choices=["ci", "full"], default="ci")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    if not shutil.which("fluidsynth") or not os.path.exists(SOUND_FONT):
        sys.exit("make_tracks.py: needs fluidsynth and fluid-soundfont-gm (scripts/install-deps.sh)")
    os.makedirs(args.out, exist_ok=True)
    tracks = []
    jobs = []
    for plan in track_list(args.set):
        midi, truth = make_track(plan, args.out)
        digest = hashlib.md5(midi + ("%s %s" % (truth["sampleRate"], truth["gain"])).encode()).hexdigest()
        tracks.append(truth)
        jobs.append((os.path.join(args.out, plan["name"] + ".mid"), os.path.join(args.out, truth["file"]),
                     truth["sampleRate"], truth["gain"], digest))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        made = sum(pool.map(lambda j: render(*j), jobs))
    manifest = os.path.join(args.out, "manifest.json")
    with open(manifest + ".part", "w") as f:
        json.dump({"set": args.set, "tracks": tracks}, f, indent=1)
    os.replace(manifest + ".part", manifest)
    print("make_tracks.py: %d tracks in %s (%d rendered now)" % (len(tracks), args.out, made))


if __name__ == "__main__":
    main()

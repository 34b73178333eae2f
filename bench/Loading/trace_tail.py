#!/usr/bin/env python3
"""Where the slow blocks of a block trace (orvane-soak --trace, or
DeckEngine_bench with ORVANE_BLOCK_TRACE) lose their time.

    trace_tail.py TRACE.csv [--frames 256] [--rate 44100] [--top 20]

Prints the block-time percentiles, then for the slowest blocks which thread
rendered each deck and for how long, what each deck's time-stretching kit did
(steps, collects, resets, catch-up phases; with the kit running ahead, kit
blocks the deck's thread ran itself or waited for), the audio thread's wait for the
workers, its CPU time against its wall time, and its switches and faults; and
a count over all blocks above the 99th percentile of the first cause that
explains them.
"""
import argparse
import csv
import sys


def number(row, key):
    try:
        return float(row[key])
    except (KeyError, ValueError):
        return -1.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("trace")
    parser.add_argument("--frames", type=int, default=0, help="block length (default: from the trace)")
    parser.add_argument("--rate", type=float, default=44100.0)
    parser.add_argument("--top", type=int, default=20)
    args = parser.parse_args()

    with open(args.trace, newline="") as f:
        rows = [r for r in csv.DictReader(f) if number(r, "end_us") >= 0]
    if not rows:
        print("no complete blocks in", args.trace)
        return 1
    frames = args.frames or int(rows[0]["frames"])
    block_us = 1e6 * frames / args.rate
    for r in rows:
        r["fraction"] = number(r, "end_us") / block_us
    ordered = sorted(r["fraction"] for r in rows)

    def pct(q):
        return ordered[min(len(ordered) - 1, int(q * len(ordered)))]

    print(f"{len(rows)} blocks of {frames} frames ({block_us:.0f} us): p50 {pct(0.5):.3f} p99 {pct(0.99):.3f} "
          f"p99.9 {pct(0.999):.3f} max {ordered[-1]:.3f}")

    decks = [d for d in range(4) if f"d{d}_thread" in rows[0]]

    def cause(r):
        wall = number(r, "end_us")
        cpu = number(r, "cpu_us")
        if int(number(r, "major_faults")) > 0 or int(number(r, "minor_faults")) > 0:
            return "page faults"
        resets = sum(int(number(r, f"d{d}_resets")) for d in decks)
        catchups = sum(int(number(r, f"d{d}_catchups")) for d in decks)
        if resets:
            return "stretcher reset (jump)"
        if catchups:
            return "stretcher catch-up"
        fallbacks = sum(max(0, int(number(r, f"d{d}_fallbacks"))) for d in decks)
        waits = sum(max(0, int(number(r, f"d{d}_waits"))) for d in decks)
        if fallbacks:
            return "stretch-ahead ran dry (kit block in the block)"
        if waits:
            return "waited for the stretch-ahead worker"
        wait = number(r, "workers_done_us") - number(r, "own_done_us")
        if int(number(r, "involuntary_switches")) > 0:
            return "audio thread preempted"
        if cpu >= 0 and wall - cpu > 0.3 * wall and int(number(r, "voluntary_switches")) == 0:
            return "audio thread's CPU taken (steal)"
        if wait > 0.3 * wall:
            late = [k for k in range(3) if number(r, f"w{k}_start_us") > 0.3 * wall]
            if late:
                return "a worker woke late"
            return "waiting for a worker's deck"
        deck_times = [number(r, f"d{d}_end_us") - number(r, f"d{d}_start_us") for d in decks]
        if deck_times and max(deck_times) > 0.5 * wall:
            return "one deck's render"
        return "spread"

    causes = {}
    for r in rows:
        if r["fraction"] >= pct(0.99):
            c = cause(r)
            causes[c] = causes.get(c, 0) + 1
    print("blocks at or above p99 by first cause:")
    for c, n in sorted(causes.items(), key=lambda x: -x[1]):
        print(f"  {n:6d}  {c}")

    print(f"the {args.top} slowest blocks (us from the block's start; deck: thread start-end steps/collects/"
          "resets/catchups/fallbacks/waits; thread 0 = audio thread, k = worker k-1):")
    for r in sorted(rows, key=lambda r: -r["fraction"])[: args.top]:
        parts = [f"#{r['block']} {r['fraction']:.3f}", f"cpu {number(r, 'cpu_us'):.0f}",
                 f"own {number(r, 'own_done_us'):.0f}", f"workers {number(r, 'workers_done_us'):.0f}",
                 f"vol {r['voluntary_switches']} invol {r['involuntary_switches']} flt {r['minor_faults']}"]
        for d in decks:
            parts.append(f"d{d}:t{r[f'd{d}_thread']} {number(r, f'd{d}_start_us'):.0f}-{number(r, f'd{d}_end_us'):.0f} "
                         f"{r[f'd{d}_steps']}/{r[f'd{d}_collects']}/{r[f'd{d}_resets']}/{r[f'd{d}_catchups']}/"
                         f"{r.get(f'd{d}_fallbacks', '-')}/{r.get(f'd{d}_waits', '-')}")
        parts.append("  " + cause(r))
        print("  " + "  ".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())

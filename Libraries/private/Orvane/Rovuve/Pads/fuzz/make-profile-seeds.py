#!/usr/bin/env python3
"""Writes the seed profiles of profile_file_fuzz: a profile of every kind of
preference a set holds, and the ways a file is refused (cut short, another
kind of preference, no "User" entry, written by a newer application)."""
import json
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "profile-file-corpus")

# Type codes of the state map: 0 normalised float, 1 two-state, 4 string
# list, 8 string, 16 colour.
preferences = {
    "Name": {"type": 8, "string": "Club night"},
    "DefaultPlayBackPosition": {"type": 4, "string": "Track Start"},
    "TrackEndWarningTime": {"type": 0, "value": 45},
    "OnAirMode": {"type": 1, "state": True},
    "QuantizeToGrid": {"type": 4, "string": "Off"},
    "BpmTolerance": {"type": 4, "string": "\u00b110"},
    "BPMRange": {"type": 4, "string": ""},
    "PlayerColor2B": {"type": 16, "color": "#ff102030"},
    "TimeDisplayMode": {"type": 1, "state": True},
}


def profile(children, version="1.0", key="User"):
    return {
        "info": {"version": version},
        "data": {key: {"childorder": list(children), "children": children}},
    }


def write(name, document):
    text = document if isinstance(document, str) else json.dumps(document, indent=4, ensure_ascii=False)
    with open(os.path.join(here, name), "w", encoding="utf-8") as out:
        out.write(text)


os.makedirs(here, exist_ok=True)
valid = json.dumps(profile(preferences), indent=4, ensure_ascii=False)
write("valid.profile", valid)
write("cut-short.profile", valid[: len(valid) // 2])
write("foreign-type.profile", profile(dict(preferences, SyncMode={"type": 8, "string": "Tempo"})))
write("no-user-entry.profile", profile(preferences, key="Deck1"))
write("newer.profile", profile(preferences, version="99.0"))
write("unknown-preference.profile", profile(dict(preferences, FutureOption={"type": 8, "string": "x"})))

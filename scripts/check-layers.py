#!/usr/bin/env python3
"""Fails when a folder of Orvane uses a folder above it.

It also fails when product code (anything but tests, their helpers, fuzz
replays and benchmarks) links a test-support library of a testing/ folder.

The layers point one way:

    kivUtils -> StateMap -> Translators -> StateMapQml / StateSharing
             -> engine folders -> App

A folder may use folders of its own layer and of the layers below it, never
one above. Two things count as use: a CMake link (read from the link graph
that the configure step writes, see cmake/OrvaneBuild.cmake) and an
include line that names a header of another folder. Tests, test helpers and
testing/ support belong to the folder they sit in.

Usage: check-layers.py --source-dir DIR [--graph FILE]
Prints every offending link and include, and exits 1 when there is one.
"""

import argparse
import os
import re
import sys

# Path prefixes (relative to the source directory) and their layer; the
# longest matching prefix wins, so a new engine folder needs no entry. Folders
# outside these prefixes (Tessarin's framework and panel, the firmware tool,
# benchmarks) are not part of Orvane's layers and are not checked.
LAYERS = [
    ("Libraries/shared/Standard/kivUtils", 0, "kivUtils"),
    ("Libraries/private/Orvane/Rovuve/StateMap", 1, "StateMap"),
    ("Libraries/private/Orvane/Rovuve/Translators", 2, "Translators"),
    ("Libraries/private/Orvane/Rovuve/StateMapQml", 3, "StateMapQml / StateSharing"),
    ("Libraries/private/Orvane/Rovuve/StateSharing", 3, "StateMapQml / StateSharing"),
    # The device link carries the state map's peer messages, so it sits
    # beside StateSharing; it needs nothing but kivUtils.
    ("Libraries/private/Orvane/Network", 3, "StateMapQml / StateSharing"),
    ("Libraries/private/Orvane", 4, "engine"),
    # The library browser's controllers queue the application's library jobs,
    # so they sit with the application although the library holds their folder.
    ("Libraries/private/Orvane/Librarian/src/Controllers", 5, "App"),
    # The item models build on the list panels' model items and the jobs'
    # callback records, so they sit there too.
    ("Libraries/private/Orvane/Librarian/src/Models", 5, "App"),
    ("App", 5, "App"),
]

SOURCE_ROOTS = [
    "Libraries/private/Orvane",
    "Libraries/shared/Standard",
    "ZEDoruririv",
    "App/src",
    "Tools",
    "bench",
]

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cxx", ".cc", ".c", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# Sub-folders that belong to the folder above them rather than being one.
NOT_A_FOLDER = re.compile(r"(^|/)(tests|fixtures)(/|$)")


def layer_of(rel_dir):
    best = None
    for prefix, layer, name in LAYERS:
        if rel_dir == prefix or rel_dir.startswith(prefix + "/"):
            if best is None or len(prefix) > len(best[0]):
                best = (prefix, layer, name)
    return None if best is None else (best[1], best[2])


def find_folders(source_dir):
    """Every directory that holds a CMakeLists.txt (a folder of its own)."""
    folders = set()
    for top in ("Libraries", "App", "ZEDoruririv", "Tools", "bench", "Panel", "DeviceControl",
                "DeviceControlClient"):
        base = os.path.join(source_dir, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = [d for d in dirnames if not d.startswith(".")]
            rel = os.path.relpath(dirpath, source_dir)
            if "CMakeLists.txt" in filenames and not NOT_A_FOLDER.search(rel):
                folders.add(rel)
    return folders


def folder_of(rel_path, folders):
    d = os.path.dirname(rel_path)
    while d:
        if d in folders:
            return d
        d = os.path.dirname(d)
    return None


def describe(rel_dir):
    layer = layer_of(rel_dir)
    return f"{rel_dir} ({layer[1]})" if layer else rel_dir


def check_includes(source_dir, folders):
    problems = []
    for folder in sorted(folders):
        mine = layer_of(folder)
        if mine is None:
            continue
        base = os.path.join(source_dir, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            rel_dirpath = os.path.relpath(dirpath, source_dir)
            # Files below a nested folder are that folder's.
            dirnames[:] = [d for d in dirnames
                           if os.path.join(rel_dirpath, d) not in folders and not d.startswith(".")]
            for name in filenames:
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                rel_path = os.path.relpath(path, source_dir)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(source_dir, m.group(1))
                        if target is None:
                            continue
                        used = folder_of(target, folders)
                        if used is None or used == folder:
                            continue
                        theirs = layer_of(used)
                        if theirs is not None and theirs[0] > mine[0]:
                            problems.append(f"{rel_path}:{number}: includes \"{m.group(1)}\" of "
                                            f"{describe(used)}, above {describe(folder)}")
    return problems


def resolve(source_dir, include):
    for root in SOURCE_ROOTS:
        candidate = os.path.join(root, include)
        if os.path.isfile(os.path.join(source_dir, candidate)):
            return os.path.normpath(candidate)
    return None


def check_links(source_dir, graph_path):
    """The graph file holds one line per target, separated by tabs: name,
    source folder, the targets and libraries it links directly, and its kind
    (product, test or support)."""
    folder_of_target = {}
    links = {}
    kind_of_target = {}
    with open(graph_path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 2:
                continue
            name, src = parts[0], parts[1]
            rel = os.path.relpath(src, source_dir)
            folder_of_target[name] = rel
            links[name] = [lib for lib in (parts[2].split(";") if len(parts) > 2 else []) if lib]
            kind_of_target[name] = parts[3] if len(parts) > 3 else "product"
    problems = []
    for name in sorted(links):
        mine = layer_of(folder_of_target[name])
        for lib in links[name]:
            lib = re.sub(r"^\$<LINK_ONLY:(.*)>$", r"\1", lib)
            if lib not in folder_of_target:
                continue
            # Test support (the real-time watch replaces operator new) is
            # for test code only.
            if kind_of_target.get(lib) == "support" and kind_of_target[name] == "product":
                problems.append(f"target {name} of {describe(folder_of_target[name])} is product code and links "
                                f"the test support {lib}")
            theirs = layer_of(folder_of_target[lib])
            if mine is not None and theirs is not None and theirs[0] > mine[0]:
                problems.append(f"target {name} of {describe(folder_of_target[name])} links {lib} of "
                                f"{describe(folder_of_target[lib])}")
    return problems, len(links)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--graph", help="link graph written by the configure step")
    args = parser.parse_args()
    source_dir = os.path.abspath(args.source_dir)

    folders = find_folders(source_dir)
    problems = check_includes(source_dir, folders)
    targets = 0
    if args.graph:
        link_problems, targets = check_links(source_dir, args.graph)
        problems += link_problems
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s); layers point one way (kivUtils -> StateMap -> "
              "Translators -> StateMapQml / StateSharing -> engine -> App) and only test code links test support")
        return 1
    print(f"layer check: {len(folders)} folders, {targets} targets: every link and include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Independent reader and writer of property lists for the settings tests.

  plist_tool.py check <plist> <expected.json>   exit 0 when the plist holds exactly the JSON value
  plist_tool.py write <plist> <source.json>     write the JSON value as an XML property list
"""
import json
import plistlib
import sys


def main():
    command, plist_path, json_path = sys.argv[1:4]
    if command == "check":
        with open(plist_path, "rb") as handle:
            actual = plistlib.load(handle)
        with open(json_path, "r", encoding="utf-8") as handle:
            expected = json.load(handle)
        if actual != expected:
            print("plist:   ", json.dumps(actual, sort_keys=True, ensure_ascii=False))
            print("expected:", json.dumps(expected, sort_keys=True, ensure_ascii=False))
            return 1
        return 0
    if command == "write":
        with open(json_path, "r", encoding="utf-8") as handle:
            value = json.load(handle)
        with open(plist_path, "wb") as handle:
            plistlib.dump(value, handle, fmt=plistlib.FMT_XML)
        return 0
    print("unknown command", command)
    return 2


if __name__ == "__main__":
    sys.exit(main())

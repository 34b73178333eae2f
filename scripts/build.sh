#!/usr/bin/env bash
# Configures (once) and builds the tree into build/. Extra arguments name the
# targets to build; without any, everything is built.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
jobs=${ORVANE_JOBS:-$(nproc)}

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" --parallel "$jobs" --target "$@"
else
  cmake --build "$build" --parallel "$jobs"
fi

#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it on its embedded default:
# no hardware, an offscreen display, the paced null audio device and the
# built-in desktop product configuration. Runs until stopped (Ctrl-C).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" Orvane
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}
export KIV_REALTIME=${KIV_REALTIME:-off}
root=${ORVANE_ROOT:-$here/build/desktop-root}
mkdir -p "$root"
export ORVANE_ROOT="$root"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$root/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec "$here/build/bin/Orvane" "$@"

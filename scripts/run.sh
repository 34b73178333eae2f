#!/usr/bin/env bash
# Installs what is missing, builds Orvane and starts it on its embedded default:
# no hardware, the paced null audio device and the built-in desktop product
# configuration. With a display (DISPLAY or WAYLAND_DISPLAY) its window opens
# there; without one it runs on Qt's offscreen platform (see the README for
# Xvfb and VNC). Arguments are passed to Orvane. Runs until stopped (Ctrl-C).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" Orvane
if [ -z "${QT_QPA_PLATFORM:-}" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
export QT_QUICK_BACKEND=${QT_QUICK_BACKEND:-software}
export KIV_REALTIME=${KIV_REALTIME:-off}
root=${ORVANE_ROOT:-$here/build/desktop-root}
mkdir -p "$root"
export ORVANE_ROOT="$root"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$root/runtime}
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec "$here/build/bin/Orvane" "$@"

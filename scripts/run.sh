#!/usr/bin/env bash
# Sets up, builds and starts the program. Without a display it starts under Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
BUILD_TARGET=tavrel "$root/scripts/build.sh" # the program alone: the tests build theirs
exe="${BUILD_DIR:-$root/build}/bin/tavrel"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$exe"
fi
exec "$exe"

#!/usr/bin/env bash
# Builds the installer bundle and opens it. Without a display it says how to get one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${BUILD_DIR:-build}
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
There is no display to open the installer on. Start a virtual one and try again:
    Xvfb :99 -screen 0 1280x800x24 & export DISPLAY=:99
MSG
    exit 1
fi
exec "$build/Tessaline Installer.app/Contents/MacOS/installer"

#!/usr/bin/env bash
# Installs what is missing, builds, and opens the installer with both roads live:
# the offline road from the sample payload in its bundle, the online road from
# the sample repository, served on loopback while the installer is open.
# Built with Qt 5 (build/, build-demo/); INSTALLER_QT_MAJOR=6 scripts/run.sh
# builds and opens the Qt 6 one (build-qt6/, build-demo-qt6/).
set -euo pipefail
cd "$(dirname "$0")/.."
port=${DEMO_PORT:-8504}
major=${INSTALLER_QT_MAJOR:-5}
suffix=""
[ "$major" = 6 ] && suffix=-qt6

BUILD_DIR=build$suffix bash scripts/build.sh -DINSTALLER_QT_MAJOR="$major"
# A second build whose repository address is the local sample repository,
# which is signed with the demo key: the demo installer trusts its public key.
BUILD_DIR=build-demo$suffix bash scripts/build.sh -DBUILD_TESTING=OFF -DINSTALLER_QT_MAJOR="$major" \
    -DREPOSITORY_BASE_URL="http://127.0.0.1:$port/tessaline/repo/rvx" \
    -DREPOSITORY_PUBLIC_KEY="$(head -n 1 samples/demo-signing-key.pub)"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<MSG
The installer is built, but there is no display to open it on. Start a virtual one and run this again:
    Xvfb :99 -screen 0 1280x800x24 & export DISPLAY=:99
MSG
    exit 1
fi

server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null' EXIT

# The installer asks polkit (pkexec) for administrator rights. Desktops run the
# system bus and polkitd; as root on a machine without them (a container, say),
# the installer runs with a bus and polkitd of its own, which end with it.
runner=()
if [ "$(id -u)" -eq 0 ] && ! setsid -w pkexec /bin/true </dev/null >/dev/null 2>&1; then
    runner=(bash tests/services/with-polkit.sh)
fi

server=$(samples/serve_repository.sh "build$suffix/sample-repository" "$port") \
    || { echo "Cannot serve the sample repository on port $port (set DEMO_PORT)." >&2; exit 1; }
echo "Sample repository at http://127.0.0.1:$port/tessaline/repo/rvx; opening the Qt $major installer."
[ "$major" = 6 ] || echo "The Qt 6 one: INSTALLER_QT_MAJOR=6 scripts/run.sh"
"${runner[@]}" "build-demo$suffix/Tessaline Installer.app/Contents/MacOS/installer"

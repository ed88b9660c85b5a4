#!/usr/bin/env bash
# Refreshes docs/pictures/: a picture of every page of both roads of the real
# installer, taken under Xvfb. Both roads install the sample product for real
# through pkexec, so this runs as root on a machine without the sample product;
# it removes each installation with the product's uninstall.sh and stops what it
# started, leaving the machine as it found it.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir=$PWD
# INSTALLER_QT_MAJOR=6 takes them with the Qt 6 installer, into docs/pictures/qt6/.
major=${INSTALLER_QT_MAJOR:-5}
suffix=""
[ "$major" = 6 ] && suffix=-qt6
build=${BUILD_DIR:-build$suffix}
pictures=docs/pictures
[ "$major" = 6 ] && pictures=docs/pictures/qt6
product_folder=/opt/tessaline-sample
record_file=/Library/Preferences/net.corvalis.installer.tessaline.se.json
log_copies=(/tmp/installer.log /tmp/installer.html)

die() { echo "screenshots.sh: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "must run as root: it starts polkitd and installs the sample product through pkexec"
# Checked before anything is built or started: the walk would replace an
# installation it cannot put back.
for path in "$product_folder" "$record_file"; do
    [ ! -e "$path" ] || die "$path exists: uninstall the product first ($product_folder/uninstall.sh)"
done

BUILD_DIR=$build bash scripts/build.sh -DINSTALLER_QT_MAJOR="$major" -DBUILD_SCREENSHOTS=ON
cmake --build "$build" --target bundle sample-repository screenshot_walker picturediff
bundle="$build/Tessaline Installer.app"
walker="$build/tools/screenshots/screenshot_walker"

work=$(mktemp -d /tmp/screenshots.XXXXXX)
started=$SECONDS
server="" xvfb=""
# Folders the installation creates that were not there before.
new_folders=()
for folder in /Library /Library/Preferences /opt; do
    [ -d "$folder" ] || new_folders=("$folder" "${new_folders[@]}")
done

uninstall() {
    if [ -x "$product_folder/uninstall.sh" ]; then
        "$product_folder/uninstall.sh"
    elif [ -e "$product_folder" ] || [ -e "$record_file" ]; then
        bash samples/payload/uninstall.sh
    fi
}

cleanup() {
    local status=$?
    set +e
    cd "$root_dir"
    uninstall >/dev/null
    for folder in "${new_folders[@]}"; do
        rmdir "$folder" 2>/dev/null
    done
    # The installer writes its log copies to /tmp; those found here go back.
    for copy in "${log_copies[@]}"; do
        rm -f "$copy"
        [ -e "$work/aside/${copy##*/}" ] && mv "$work/aside/${copy##*/}" "$copy"
    done
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "screenshots.sh: failed; the pictures taken are in $work/pictures" >&2
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$work/aside"
for copy in "${log_copies[@]}"; do
    [ ! -e "$copy" ] || mv "$copy" "$work/aside/"
done

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local tries=$(($1 * 10)); shift
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.1
    done
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
server=$(samples/serve_repository.sh "$build/sample-repository" "$port") \
    || die "cannot serve the sample repository on port $port"
repository="http://127.0.0.1:$port/tessaline/repo/rvx"

# Xvfb picks a free display itself and writes its number to the descriptor.
# At 96 dpi: Qt 5 sizes its fonts by the X server's resolution (Xvfb's own is
# 100 dpi), Qt 6 by 96 dpi whatever the server says; so both show the same.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_for 10 test -s "$work/display" || die "Xvfb did not start; see $work/xvfb.log"
display=:$(cat "$work/display")
wait_for 10 xdpyinfo -display "$display" >/dev/null 2>&1 || die "Xvfb does not answer on $display"

mkdir -m 700 "$work/runtime"
# No proxy from the environment: the sample repository is on loopback.
walk() {
    env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
        DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" \
        bash tests/services/with-polkit.sh "$walker" --road "$1" --bundle "$bundle" --repository "$repository" --output "$work/pictures"
}

# Online first: both roads start from a machine without the product.
walk online
[ -e "$record_file" ] || die "the online road left no installer record at $record_file"
uninstall
walk offline
[ -e "$record_file" ] || die "the offline road left no installer record at $record_file"
uninstall

mkdir -p "$pictures"
rm -f "$pictures"/online-*.png "$pictures"/offline-*.png
cp "$work/pictures"/*.png "$pictures"/
echo "Pictures in $pictures, taken in $((SECONDS - started)) s after the build."
# Each toolkit's pictures against the other's, where both are there.
if [ -e docs/pictures/qt6/online-01-welcome.png ] && [ -e docs/pictures/online-01-welcome.png ]; then
    echo "== Qt 5 (docs/pictures) against Qt 6 (docs/pictures/qt6)"
    "$build/tools/picturediff/picturediff" docs/pictures docs/pictures/qt6
fi

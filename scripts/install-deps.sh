#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the installer need.
# Packages already present are left alone, so a second run costs only the check.
set -euo pipefail

# Building and running the installer, on both toolkits (Qt 5, the default, and Qt 6).
packages=(
    build-essential cmake ninja-build pkg-config
    qtbase5-dev qtbase5-dev-tools
    qt6-base-dev qt6-base-dev-tools
    libssl-dev
    fonts-dejavu-core xvfb xauth x11-utils
    bzip2 python3
)

# Who may write an entry on the offline payload's path: its ACL, read with libacl.
packages+=(
    libacl1-dev
)

# Fuzzing, the sanitizer build and the format check; shellcheck for the
# project's POSIX shell, root's program among it.
packages+=(
    clang libclang-rt-14-dev clang-format shellcheck
)

# The responsiveness benchmark's probe pings the wizard's window with plain xcb.
packages+=(
    libxcb1-dev
)

# Tests and benchmarks of the online road: real proxies (binaries only, no
# services), unshare and mount for their private hosts file, nginx and curl for
# the download benchmark; xfsprogs for the copies benchmark on a file system
# that clones files.
packages+=(
    tinyproxy-bin microsocks util-linux mount nginx curl xfsprogs
)

# Tests of the installation run: pkexec runs the payload scripts for real, which
# needs polkitd and a system bus (dbus); the tests start both themselves. The
# privileged script checks its copies with the openssl command where there is
# one (sha256sum otherwise, at a third of the speed), and lets the installing
# user read root's log through an ACL (setfacl).
packages+=(
    pkexec polkitd dbus openssl acl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null

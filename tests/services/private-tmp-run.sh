#!/usr/bin/env bash
# Runs a command with a /tmp of its own, in a mount namespace of its own, so
# that its files under /tmp (the installer's log copies) never meet the
# machine's; the namespace and its /tmp go when the command ends. Needs no
# root: a user who is not root gets the namespace through a user namespace.
#
#   private-tmp-run.sh COMMAND [ARG...]
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    [ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 1; }
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(--user --map-root-user)
    exec unshare "${as_root[@]}" --mount --propagation private -- bash "$0" --inside "$@"
fi
shift

# The command itself (a build folder below /tmp) stays reachable.
. "$(dirname "$0")/private-tmp.sh"
mount -t tmpfs -o mode=700 tmpfs /mnt
mkdir /mnt/outer-tmp
mount_private_tmp /mnt/outer-tmp "$(realpath -m "$1")" "$(realpath -m "$0")" "$(realpath -m "$PWD")"
cd "$PWD" 2>/dev/null || cd /
INSTALLER_PRIVATE_TMP=1 exec "$@"

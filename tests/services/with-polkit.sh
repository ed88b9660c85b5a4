#!/usr/bin/env bash
# Runs a command as root with real pkexec working, sharing nothing with the
# machine: in mount and pid namespaces of its own, with its own system bus,
# polkitd and test rule. When the command ends, or the run is interrupted
# (Ctrl-C, a killed test), the namespace's first process dies; the kernel then
# ends every process in it and its mounts go with it, so nothing is left.
#
#   with-polkit.sh [--private-tmp] COMMAND [ARG...]
#
# --private-tmp: a fresh sticky /tmp as well, so that the command's files
# under /tmp (the installer's log copies, the tests' payloads) never meet the
# machine's. Nothing is kept in any file between runs: there is no state to
# read back, and nothing read from a file is ever run.
set -euo pipefail

die() { echo "with-polkit.sh: $*" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
    [ "$(id -u)" -eq 0 ] || die "must run as root: it mounts and starts the system bus and polkitd"
    [ $# -gt 0 ] || die "usage: $0 [--private-tmp] COMMAND [ARG...]"
    # --kill-child: if unshare itself is killed, its child (the namespace's
    # first process) is killed too, and with it everything inside.
    exec unshare --mount --pid --fork --kill-child --mount-proc --propagation private \
        -- bash "$0" --inside "$@"
fi
shift

private_tmp=0
if [ "${1:-}" = --private-tmp ]; then
    private_tmp=1
    shift
fi

rules=/etc/polkit-1/rules.d
[ -d "$rules" ] || die "$rules is missing: is polkitd installed?"
mkdir -p /run/dbus
mount -t tmpfs -o mode=755 tmpfs /run/dbus
mount -t tmpfs -o mode=755 tmpfs "$rules"
if [ "$private_tmp" = 1 ]; then
    # The command itself (a checkout below /tmp) and the working folder (a
    # build folder below /tmp) stay reachable.
    . "$(dirname "$0")/private-tmp.sh"
    mkdir /run/dbus/outer-tmp
    mount_private_tmp /run/dbus/outer-tmp "$(realpath -m "$(command -v "$1" || echo "$1")")" \
        "$(realpath -m "$0")" "$(realpath -m "$PWD")"
    cd "$PWD" 2>/dev/null || cd /
fi

# polkitd authorises uid 0 before it reads any rule, so for a root caller these
# branches never run; they decide for callers of other users.
cat >"$rules/49-installer-tests.rules" <<'RULE'
// The installer's tests' own rule, in a namespace of their own.
polkit.addRule(function(action, subject) {
    if (action.id != "org.freedesktop.policykit.exec")
        return polkit.Result.NOT_HANDLED;
    // A test provokes a refusal by putting this text in its script's path.
    if (String(action.lookup("command_line")).indexOf("polkit-refuse") >= 0)
        return polkit.Result.NO;
    if (subject.user == "root")
        return polkit.Result.YES;
    return polkit.Result.NOT_HANDLED;
});
RULE

log=$(mktemp /run/dbus/services.XXXXXX)
dbus-daemon --system --fork >>"$log" 2>&1 </dev/null || { cat "$log" >&2; die "dbus-daemon --system did not start"; }
/usr/lib/polkit-1/polkitd --no-debug >>"$log" 2>&1 </dev/null &

# Waits up to 10 s for pkexec to work with no tty and stdin from /dev/null.
tries=50
until timeout 5 setsid -w /usr/bin/pkexec /bin/true </dev/null >/dev/null 2>>"$log"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || { cat "$log" >&2; die "pkexec /bin/true still fails after 10 s"; }
    sleep 0.2
done

# Not exec'd: this shell stays the namespace's first process, and its end is
# what ends the bus and polkitd.
status=0
INSTALLER_PRIVATE_NAMESPACE=1 "$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# Makes real pkexec work without a prompt for the installer's tests, in a bare
# container where neither a system bus nor polkitd runs.
#   start: system bus, polkitd and a test rule, each only if missing; then
#          waits until pkexec works with no tty and stdin from /dev/null.
#   stop:  undoes only what start did (recorded in the state folder).
set -euo pipefail

state_dir=${POLKIT_TEST_STATE_DIR:-/tmp/installer-tests-polkit}
log=$state_dir/services.log
rule_file=/etc/polkit-1/rules.d/49-installer-tests.rules
polkitd=/usr/lib/polkit-1/polkitd
bus_pid_file=/run/dbus/pid
bus_socket=/run/dbus/system_bus_socket

die() { echo "polkit.sh: $*" >&2; exit 1; }

# Asks the system bus itself; GetId needs no other service.
bus_answers() {
    timeout 5 dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetId >/dev/null 2>&1
}

# NameHasOwner, unlike a call to polkitd, does not make the bus activate it.
polkitd_owns_name() {
    timeout 5 dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 \
        2>/dev/null | grep -q 'boolean true'
}

polkitd_pid_on_bus() {
    timeout 5 dbus-send --system --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus \
        /org/freedesktop/DBus org.freedesktop.DBus.GetConnectionUnixProcessID \
        string:org.freedesktop.PolicyKit1 2>/dev/null | awk '/uint32/ { print $2 }'
}

pkexec_works() {
    timeout 5 setsid -w /usr/bin/pkexec /bin/true </dev/null >/dev/null 2>>"$log"
}

# Alive and still the program we started: a zombie or a reused pid is not.
is_running() {
    local pid=$1 program=$2
    [ -n "$pid" ] && [ -e "/proc/$pid" ] || return 1
    grep -q '^State:[[:space:]]*Z' "/proc/$pid/status" 2>/dev/null && return 1
    [ "$(realpath "/proc/$pid/exe" 2>/dev/null)" = "$(realpath "$program")" ]
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local seconds=$1; shift
    local tries=$((seconds * 5))
    while ! "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.2
    done
}

stop_recorded() {
    local record=$state_dir/$1 program=$2 pid
    [ -f "$record" ] || return 0
    pid=$(cat "$record")
    if is_running "$pid" "$program"; then
        kill -TERM "$pid" 2>/dev/null || true
        if ! wait_for 5 eval "! is_running $pid $program"; then
            kill -KILL "$pid" 2>/dev/null || true
            wait_for 2 eval "! is_running $pid $program" || die "$program ($pid) does not stop"
        fi
    fi
    rm -f "$record"
}

# polkitd authorises uid 0 before it reads any rule, so for a root caller these
# branches never run; they decide for callers of other users.
write_rule() {
    cat <<'EOF'
// Installed by the installer's tests (tests/services/polkit.sh); its stop removes it.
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
EOF
}

start() {
    mkdir -p "$state_dir"

    if ! bus_answers; then
        # dbus-daemon refuses to start while a pid file from a dead bus remains.
        mkdir -p /run/dbus
        rm -f "$bus_pid_file" "$bus_socket"
        dbus-daemon --system --fork --print-pid >"$state_dir/dbus-daemon.pid" 2>>"$log" </dev/null \
            || die "dbus-daemon --system did not start; see $log"
        wait_for 10 bus_answers || die "the system bus does not answer on $bus_socket; see $log"
    fi

    # Written whole then moved: polkitd reloads rules as soon as the folder changes.
    if ! write_rule | cmp -s - "$rule_file"; then
        write_rule >"$rule_file.tmp"
        chmod 644 "$rule_file.tmp"
        mv -f "$rule_file.tmp" "$rule_file"
        touch "$state_dir/rule-installed"
    fi

    # Started here rather than left to bus activation, so that stop can end it.
    if ! polkitd_owns_name; then
        setsid "$polkitd" --no-debug >>"$log" 2>&1 </dev/null &
        wait_for 10 polkitd_owns_name || die "polkitd did not take its bus name; see $log"
        polkitd_pid_on_bus >"$state_dir/polkitd.pid"
    fi

    wait_for 10 pkexec_works || die "pkexec /bin/true still fails after 10 s; see $log"
}

stop() {
    stop_recorded polkitd.pid "$polkitd"
    if [ -f "$state_dir/dbus-daemon.pid" ]; then
        local bus_pid
        bus_pid=$(cat "$state_dir/dbus-daemon.pid")
        stop_recorded dbus-daemon.pid "$(command -v dbus-daemon)"
        # The bus leaves its pid file and socket behind, which would block the next start.
        if [ "$(cat "$bus_pid_file" 2>/dev/null)" = "$bus_pid" ]; then
            rm -f "$bus_pid_file" "$bus_socket"
        fi
    fi
    if [ -f "$state_dir/rule-installed" ]; then
        rm -f "$rule_file" "$state_dir/rule-installed"
    fi
}

[ "$(id -u)" -eq 0 ] || die "must run as root: it starts the system bus and polkitd and writes $rule_file"

case "${1:-}" in
    start) start ;;
    stop) stop ;;
    *) die "usage: $0 start|stop" ;;
esac

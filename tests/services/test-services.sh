#!/usr/bin/env bash
# The tests' own root services and the demo's server, attacked by another local
# user (uid 65534) and interrupted as a user would: a state folder planted in
# /tmp, a Ctrl-C in the middle of a privileged run, a port taken first.
# Runs as root in a mount namespace of its own, with a private /tmp.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(cd "$here/../.." && pwd)

if [ "${1:-}" != --inside ]; then
    [ "$(id -u)" -eq 0 ] || { echo "test-services.sh: must run as root" >&2; exit 1; }
    exec unshare --mount --propagation private -- bash "$0" --inside
fi
# A private /tmp; the checkout and the working folder (a build folder, say)
# stay reachable if they lie below /tmp.
. "$here/private-tmp.sh"
mount -t tmpfs tmpfs /mnt
mkdir /mnt/outer-tmp
mount_private_tmp /mnt/outer-tmp "$root_dir" "$(realpath -m "$PWD")"
cd "$PWD" 2>/dev/null || cd /

failures=0
check() { # description, command...
    local what=$1; shift
    if "$@"; then echo "PASS   : $what"; else echo "FAIL!  : $what"; failures=$((failures + 1)); fi
}
as_other_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
work=$(mktemp -d /tmp/test-services.XXXXXX)

# 1. Another user creates the folder an earlier fixture kept its state in: a
# "process id" that leads through /proc/.. to a folder of theirs made to look
# like polkitd, and whose name is a command. That fixture's stop ran it as root.
mkdir "$work/cwd"
as_other_user sh -c 'fake="/tmp/e\$(touch pwned)" && mkdir -p /tmp/installer-tests-polkit "$fake" &&
    ln -s /usr/lib/polkit-1/polkitd "$fake/exe" && echo "State: S" > "$fake/status" &&
    printf %s "../$fake" > /tmp/installer-tests-polkit/polkitd.pid && touch /tmp/installer-tests-polkit/rule-installed'
(cd "$work/cwd" && bash "$here/with-polkit.sh" true)
check "a planted state folder runs nothing as root" test ! -e "$work/cwd/pwned"
check "a planted state folder is left as it was" test -e /tmp/installer-tests-polkit/rule-installed

# 2. A privileged run interrupted with Ctrl-C leaves no process, rule or file.
daemons() { { pgrep -x polkitd; pgrep -x dbus-daemon; } | sort || true; }
rules() { ls -A /etc/polkit-1/rules.d; }
echo "the administrator's log" >/tmp/installer.log
daemons_before=$(daemons)
rules_before=$(rules)
# A job started with & ignores SIGINT; at a terminal it would not.
setsid env --default-signal=INT bash "$here/with-polkit.sh" --private-tmp \
    bash -c 'echo "written inside" > /tmp/installer.log; echo ready; exec sleep 600' >"$work/out" 2>&1 &
run=$!
for _ in $(seq 100); do grep -q ready "$work/out" && break; sleep 0.1; done
check "the interrupted run got going" grep -q ready "$work/out"
check "its own services were running" test "$(daemons)" != "$daemons_before"
kill -INT -- "-$run"
stopped=0
for _ in $(seq 100); do kill -0 "$run" 2>/dev/null || { stopped=1; break; }; sleep 0.1; done
check "Ctrl-C ends the run" test "$stopped" = 1
for _ in $(seq 50); do [ "$(daemons)" = "$daemons_before" ] && break; sleep 0.1; done
check "no bus or polkitd is left" test "$(daemons)" = "$daemons_before"
check "the test rule is gone" test "$(rules)" = "$rules_before"
check "the machine's /tmp/installer.log is untouched" test "$(cat /tmp/installer.log)" = "the administrator's log"

# 3. Another user's server holds the demo's port: the demo must not take it
# for the sample repository.
mkdir -p "$work/repository" && echo ours >"$work/repository/file"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -m 777 "$work/theirs"
setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -m http.server --bind 127.0.0.1 --directory "$work/theirs" "$port" \
    >/dev/null 2>&1 </dev/null &
theirs=$!
for _ in $(seq 50); do curl -s --noproxy '*' -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
status=0
served=$(bash "$root_dir/samples/serve_repository.sh" "$work/repository" "$port" 2>/dev/null) || status=$?
check "a port held by another user's server is refused" test "$status" = 1 -a -z "$served"
kill "$theirs"
wait "$theirs" 2>/dev/null || true
served=$(bash "$root_dir/samples/serve_repository.sh" "$work/repository" "$port")
check "a free port serves the repository" \
    test "$(curl -s --noproxy '*' "http://127.0.0.1:$port/file")" = ours
kill "$served"

echo "Totals: $failures failed"
[ "$failures" -eq 0 ]

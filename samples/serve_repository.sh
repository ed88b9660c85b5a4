#!/usr/bin/env bash
# Serves the sample repository on loopback: serve_repository.sh FOLDER PORT
# FOLDER holds tessaline/repo/rvx/ (build/sample-repository after a build).
#
# Starts the server in the background and returns once the port answers with
# a secret only this server can serve: another user may have taken the port
# first, and an installer pointed at their server would run their scripts as
# root. Prints the server's process id; exits 1 when the port is not ours.
set -euo pipefail
folder=$1
port=$2

token_file=$(umask 077 && mktemp "$folder/.serve-token.XXXXXX")
head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$token_file"
token=$(cat "$token_file")
python3 -m http.server --bind 127.0.0.1 --directory "$folder" "$port" >/dev/null 2>&1 </dev/null &
server=$!

for _ in $(seq 100); do
    answer=$(curl -sf --noproxy '*' --max-time 1 "http://127.0.0.1:$port/${token_file##*/}" 2>/dev/null) || answer=""
    if [ "$answer" = "$token" ] && kill -0 "$server" 2>/dev/null; then
        rm -f "$token_file"
        echo "$server"
        exit 0
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
kill "$server" 2>/dev/null || true
rm -f "$token_file"
echo "serve_repository.sh: port $port does not answer with this server: another program has it" >&2
exit 1

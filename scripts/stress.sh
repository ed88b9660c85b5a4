#!/usr/bin/env bash
# Runs the tests of a build folder (default build/) twice in a row, each time
# with as many CPU-bound processes beside them as the machine has cores, as CI
# runs four suites at once on two: a test that counts on the machine's speed
# fails here. Further arguments go to ctest (e.g. -R '^log' or -E installrun).
# RUNS sets how many runs (2), HOGS how many CPU-bound processes (nproc).
# Exits non-zero when any run fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ $# -gt 0 ] && shift
runs=${RUNS:-2}
hogs=${HOGS:-$(nproc)}

hog_pids=()
stop_hogs() {
    for pid in "${hog_pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    for pid in "${hog_pids[@]}"; do
        wait "$pid" 2> /dev/null || true
    done
    hog_pids=()
}
trap stop_hogs EXIT
trap 'exit 130' INT TERM

for _ in $(seq "$hogs"); do
    sh -c 'while :; do :; done' &
    hog_pids+=("$!")
done

load() { cut -d' ' -f1-3 /proc/loadavg; }

failed=0
summary=()
for run in $(seq "$runs"); do
    echo "== Run $run of $runs: $hogs CPU-bound processes beside the tests; load $(load)"
    start=$(date +%s)
    if ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel 4 "$@"; then
        outcome=passed
    else
        outcome=FAILED
        failed=$((failed + 1))
    fi
    summary+=("run $run: $outcome in $(($(date +%s) - start)) s, load after $(load)")
done

stop_hogs
echo "== $runs runs on $(nproc) cores with $hogs CPU-bound processes, $failed failed"
printf '%s\n' "${summary[@]}"
[ "$failed" -eq 0 ]

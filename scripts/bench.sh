#!/usr/bin/env bash
# Builds and runs the benchmarks, each measuring the installer side by side with
# its reference in one run: start-up against two bare wizards, the component
# download against curl, the log monitor's tick against its floor, showing
# the log view on a long log against laying the log out, and hostile log
# shapes, the final tick and the memory of a 2 GB log.
#   scripts/bench.sh [startup|download|logtick|logcatchup|loghostile ...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON >/dev/null
build=${BUILD_DIR:-build}
benches=("$@")
[ ${#benches[@]} -eq 0 ] && benches=(startup download logtick logcatchup loghostile)
for bench in "${benches[@]}"; do
    case $bench in
    startup)  echo "== Start-up: installer bundle against two bare wizards"
              python3 bench/startup/run_startup_bench.py "$build" 40 ;;
    download) echo "== Download of a 1 GiB component: installer against curl"
              "$build/bench/bench_download" --rounds 9 ;;
    logtick)  echo "== Log monitor tick against reading the added bytes and appending them to both copies"
              "$build/bench/bench_logtick" ;;
    logcatchup) echo "== Showing the log view on a long log"
              "$build/bench/bench_logcatchup" ;;
    loghostile) echo "== Hostile log shapes, the final tick of a 50 MB log, the memory of a 2 GB log"
              "$build/bench/bench_loghostile" ;;
    *)        echo "unknown benchmark: $bench" >&2; exit 2 ;;
    esac
done

#!/usr/bin/env bash
# Builds and runs the three benchmarks, each measuring the installer side by side
# with its reference in one run: start-up against a bare wizard, the component
# download against curl, the log monitor's tick against its floor.
#   scripts/bench.sh [startup|download|logtick ...]   (default: all three)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON >/dev/null
build=${BUILD_DIR:-build}
benches=("$@")
[ ${#benches[@]} -eq 0 ] && benches=(startup download logtick)
for bench in "${benches[@]}"; do
    case $bench in
    startup)  echo "== Start-up: installer bundle against a bare wizard"
              python3 bench/startup/run_startup_bench.py "$build" 15 ;;
    download) echo "== Download of a 1 GiB component: installer against curl"
              "$build/bench/bench_download" --rounds 9 ;;
    logtick)  echo "== Log monitor tick against reading the raw log and writing its copies"
              "$build/bench/bench_logtick" ;;
    *)        echo "unknown benchmark: $bench" >&2; exit 2 ;;
    esac
done

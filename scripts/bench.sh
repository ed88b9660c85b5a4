#!/usr/bin/env bash
# Builds and runs the benchmarks, each measuring the installer side by side with
# its reference in one run: start-up against two bare wizards, the component
# download against curl, the log monitor's tick against its floor, showing
# the log view on a long log against laying the log out, outside markup by
# kind, depth and length (the figures behind its limits), root's copies of
# a 1 GiB archive against checking it alone, hostile log shapes, the final
# tick and the memory of a 2 GB log, and the real wizard's responsiveness over a
# whole 50 MB run, pinged from outside, against a bare window's.
# The first six run on both toolkits, Qt 5 (build/) and Qt 6 (build-qt6/), and
# end with their Qt 6 / Qt 5 rows: the start-up's programs take turns in the
# same runs; the other benchmarks run from one build and the other in turn, a
# few times, with their references measured again in each, and
# bench/toolkit_ratios.py prints the medians of Qt 6's figures over Qt 5's.
# The last two run on Qt 5, then on Qt 6 (of the hostile log, its shapes).
#   scripts/bench.sh [startup|download|logtick|logcatchup|markup|rootcopy|loghostile|responsiveness ...]   (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
build_qt6=${BUILD_DIR_QT6:-build-qt6}
# Only what the benchmarks run: their programs (bench/all, with the tests'
# support that drives the wizard) and the installer bundle, not every suite.
bash scripts/install-deps.sh
for toolkit in 5 6; do
    dir=$build
    [ "$toolkit" = 6 ] && dir=$build_qt6
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=ON \
        -DINSTALLER_QT_MAJOR="$toolkit" >/dev/null
    cmake --build "$dir" --target bench/all bundle >/dev/null
done
outputs=$(mktemp -d)
trap 'rm -rf "$outputs"' EXIT

# Runs bench/$2 with the other arguments from the Qt 5 build and the Qt 6 build
# in turn, $1 times each, then both toolkits' medians and the ratios: taking
# turns, a machine that gets busier or quieter during the run weighs on both.
on_both() {
    local runs=$1 bench=$2 run; shift 2
    local qt5=() qt6=()
    for run in $(seq "$runs"); do
        echo "-- Qt 5, run $run"
        "$build/bench/$bench" "$@" | tee "$outputs/qt5-$run"
        echo "-- Qt 6, run $run"
        "$build_qt6/bench/$bench" "$@" | tee "$outputs/qt6-$run"
        qt5+=("$outputs/qt5-$run") qt6+=("$outputs/qt6-$run")
    done
    python3 bench/toolkit_ratios.py --qt5 "${qt5[@]}" --qt6 "${qt6[@]}"
}

benches=("$@")
[ ${#benches[@]} -eq 0 ] && benches=(startup download logtick logcatchup markup rootcopy loghostile responsiveness)

# Runs the command with an X display: the one set, or an Xvfb of its own on a
# free display, stopped afterwards.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
        return
    fi
    local work status=0 xvfb tries=100
    work=$(mktemp -d "$build/xvfb.XXXXXX")
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    until [ -s "$work/display" ] || [ $((tries -= 1)) -eq 0 ]; do sleep 0.1; done
    if [ -s "$work/display" ]; then
        mkdir -m 700 "$work/runtime"
        DISPLAY=:$(cat "$work/display") XDG_RUNTIME_DIR="$work/runtime" "$@" || status=$?
    else
        echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
        status=1
    fi
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -rf "$work"
    return "$status"
}
for bench in "${benches[@]}"; do
    case $bench in
    startup)  echo "== Start-up: installer bundle against two bare wizards, on both toolkits"
              python3 bench/startup/run_startup_bench.py "$build" 40 "$build_qt6" ;;
    download) echo "== Download of a 1 GiB component: installer against curl"
              on_both 2 bench_download --rounds 5 ;;
    logtick)  echo "== Log monitor tick against reading the added bytes and appending them to both copies"
              on_both 3 bench_logtick ;;
    logcatchup) echo "== Showing the log view on a long log"
              on_both 3 bench_logcatchup ;;
    markup)   echo "== Outside markup by element kind, depth and length, and at the limits"
              on_both 1 bench_markup ;;
    rootcopy) echo "== Root's copies of a 1 GiB archive against checking it alone, in the temporary folder"
              on_both 1 bench_rootcopy
              # The same on a file system that clones files, as root with xfsprogs.
              if [ "$(id -u)" -eq 0 ] && command -v mkfs.xfs >/dev/null; then
                  echo "== The same on XFS with reflink, the payload and root's folder on it"
                  image=$(mktemp "$build/rootcopy-xfs.XXXXXX") mountpoint=$(mktemp -d)
                  truncate -s 4G "$image" && mkfs.xfs -q -m reflink=1 "$image"
                  mount -o loop "$image" "$mountpoint"
                  on_both 1 bench_rootcopy --source "$mountpoint" --root "$mountpoint" || true
                  umount "$mountpoint"; rmdir "$mountpoint"; rm -f "$image"
              fi ;;
    loghostile) echo "== Hostile log shapes, the final tick of a 50 MB log, the memory of a 2 GB log"
              "$build/bench/bench_loghostile"
              echo "-- the shapes on Qt 6"
              "$build_qt6/bench/bench_loghostile" --shapes ;;
    responsiveness) echo "== The real wizard pinged from outside over a whole 50 MB run, against a bare window"
              # The wizard writes its log copies to /tmp: a /tmp of its own.
              for dir in "$build" "$build_qt6"; do
                  echo "-- $dir"
                  QT_QPA_PLATFORM=xcb with_display bash tests/services/private-tmp-run.sh \
                      "$dir/bench/bench_responsiveness" --rounds 3
              done ;;
    *)        echo "unknown benchmark: $bench" >&2; exit 2 ;;
    esac
done

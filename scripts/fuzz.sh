#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while on a copy of its
# seed corpus: scripts/fuzz.sh [seconds per target] (default 600).
# A finding leaves its input in build-fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
bash scripts/install-deps.sh
build=build-fuzz
cmake -S . -B "$build" -G Ninja -DINSTALLER_QT_MAJOR=5 -DINSTALLER_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build"

# The targets' scratch files stay in the build folder, even after a crash.
export TMPDIR=$PWD/$build/tmp
mkdir -p "$TMPDIR"

# Full stacks on allocation, so that the suppressions can name the toolkit's frames.
export ASAN_OPTIONS=fast_unwind_on_malloc=0
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp

status=0
for corpus in fuzz/corpus/*/; do
    name=$(basename "$corpus")
    work="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$work" "$findings"
    cp -n "$corpus"* "$work"/ 2>/dev/null || true
    echo "fuzzing $name for ${seconds}s"
    if ! "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=0 \
         -artifact_prefix="$findings/" "$work" >"$build/fuzz_$name.log" 2>&1; then
        echo "fuzz_$name found a problem: see $build/fuzz_$name.log and $findings/"
        tail -30 "$build/fuzz_$name.log"
        status=1
    fi
done
exit $status

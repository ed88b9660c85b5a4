#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs them; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=build-asan
cmake -S . -B "$build" -G Ninja -DINSTALLER_QT_MAJOR=5 -DINSTALLER_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build"
export ASAN_OPTIONS=fast_unwind_on_malloc=0:detect_stack_use_after_return=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A test function's own limit (5 minutes) would stop a slow table before the
# suite's limit, which CMakeLists.txt already widens for this build.
export QTEST_FUNCTION_TIMEOUT=3600000
ctest --test-dir "$build" --output-on-failure

#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the tests on both toolkits
# (Qt 5 in build/, Qt 6 in build-qt6/), then, on Qt 5 only, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# every fuzz target. QUICK=1 runs the plain tests on both toolkits only.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
build_qt6=${BUILD_DIR_QT6:-build-qt6}
BUILD_DIR=$build bash scripts/build.sh -DINSTALLER_QT_MAJOR=5
BUILD_DIR=$build_qt6 bash scripts/build.sh -DINSTALLER_QT_MAJOR=6
# The sources keep the project's format (.clang-format).
git ls-files -z '*.cpp' '*.h' ':!fuzz/corpus' | xargs -0 clang-format --dry-run --Werror
# The project's POSIX shell, root's program first among it, as any sh reads it.
git ls-files -z '*.sh' | xargs -0 grep -lZ -e '^#!/bin/sh' -e '^# shellcheck shell=sh' | xargs -0 -r shellcheck -s sh
echo "== The tests on Qt 5"
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel 4
echo "== The tests on Qt 6"
ctest --test-dir "$build_qt6" --output-on-failure --timeout 600 --parallel 4
[ "${QUICK:-0}" = 1 ] && exit 0
bash scripts/sanitize.sh
bash scripts/fuzz.sh "${FUZZ_SECONDS:-12}"

#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the tests, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of
# every fuzz target. QUICK=1 runs the plain tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The sources keep the project's format (.clang-format).
git ls-files -z '*.cpp' '*.h' ':!fuzz/corpus' | xargs -0 clang-format --dry-run --Werror
build=${BUILD_DIR:-build}
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel 4
[ "${QUICK:-0}" = 1 ] && exit 0
bash scripts/sanitize.sh
bash scripts/fuzz.sh "${FUZZ_SECONDS:-12}"

#!/usr/bin/env bash
# Builds everything (plug-in, tests, test host, benchmarks) and runs the whole test suite, the
# host-level and editor tests included, on a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMENFOLD_TSAN=ON >/dev/null
cmake --build build --config Release --parallel "$(nproc)"
# The ThreadSanitizer build of the lock-free hand-over tests (label "tsan").
cmake --build build --config Release --parallel "$(nproc)" --target lumenfold_tsan_tests
xvfb-run -a -s "-screen 0 2560x1600x24" \
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600

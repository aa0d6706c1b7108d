#!/usr/bin/env bash
# Builds everything (plug-in, tests, test host, benchmarks) and runs the whole test suite, the
# host-level and editor tests included, on a virtual X display. Then builds the signal-processing,
# processor-level and host-level tests, the test host and the plug-in bundle they load with
# ThreadSanitizer, in a folder of their own (build-tsan), and runs them: any ThreadSanitizer report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
export CCACHE_BASEDIR="$PWD"
jobs="$(nproc)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMENFOLD_TSAN=OFF >/dev/null
cmake --build build --config Release --parallel "$jobs"
xvfb-run -a -s "-screen 0 2560x1600x24" \
    ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENFOLD_TSAN=ON >/dev/null
cmake --build build-tsan --parallel "$jobs" --target lumenfold_tests lumenfold_dsp_tests lumenfold_host_tests
# Each test carries TSAN_OPTIONS (halt on the first report, exit code 66), also into the host
# tool the host-level tests start; the label selects exactly the instrumented tests.
xvfb-run -a -s "-screen 0 2560x1600x24" \
    ctest --test-dir build-tsan -L tsan --output-on-failure --parallel "$jobs" --timeout 900

#!/usr/bin/env bash
# Builds everything (plug-in, tests, test host, benchmarks) and runs the whole test suite, the
# host-level and editor tests included, on a virtual X display. Then builds every test executable,
# the test host and the plug-in bundle they load twice more, each in a folder of its own, and runs
# all the tests again: with ThreadSanitizer (build-tsan), and with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, build-asan). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each phase's time in seconds, printed when the command ends (passed or not).
phase_times=()
phase_start=$SECONDS
phase_done() {
    phase_times+=("$1: $((SECONDS - phase_start)) s")
    phase_start=$SECONDS
}
trap 'printf "phase times:\n"; printf "  %s\n" "${phase_times[@]}" "total: $SECONDS s"' EXIT

scripts/setup.sh
phase_done setup
export CCACHE_BASEDIR="$PWD"
jobs="$(nproc)"
# -noreset: by default the virtual display resets whenever its last client disconnects, which
# between two tests run side by side happens often, and a test connecting during the reset has its
# connection closed under it (SIGPIPE at its first request).
display=(xvfb-run -a -s "-screen 0 2560x1600x24 -noreset")
# Folders made afresh use Ninja where it is installed: unlike make, it compiles a target's sources
# while the libraries it links are still being built. (An existing folder keeps its generator.)
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
    export CMAKE_GENERATOR=Ninja
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLUMENFOLD_TSAN=OFF >/dev/null
cmake --build build --config Release --parallel "$jobs"
phase_done "Release build"
"${display[@]}" ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600
phase_done "Release tests"

# Each test carries TSAN_OPTIONS (halt on the first report, exit code 66), also into the host
# tool the host-level tests start; the label selects exactly the instrumented tests.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENFOLD_TSAN=ON >/dev/null
cmake --build build-tsan --parallel "$jobs" --target lumenfold_test_programs
phase_done "ThreadSanitizer build"
"${display[@]}" ctest --test-dir build-tsan -L tsan --output-on-failure --parallel "$jobs" --timeout 900
phase_done "ThreadSanitizer tests"

# The options (every report ends the process with an error) and the path of the suppression file
# are compiled into the programs: tests/support/SanitizerOptions.cpp, tests/ubsan.supp.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENFOLD_ASAN=ON >/dev/null
cmake --build build-asan --parallel "$jobs" --target lumenfold_test_programs
phase_done "AddressSanitizer build"
"${display[@]}" ctest --test-dir build-asan -L asan --output-on-failure --parallel "$jobs" --timeout 900
phase_done "AddressSanitizer tests"

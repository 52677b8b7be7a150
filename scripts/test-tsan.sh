#!/usr/bin/env bash
# ThreadSanitizer pass: builds only the unit-test binary with -fsanitize=thread (no plug-in
# formats) into ${TSAN_BUILD_DIR:-build-tsan} and runs the tests that share the processor between
# threads. Any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_TSAN=ON -DVELTO_BUILD_TESTS=ON \
    > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target VeltoTests
# A race found is a failure (exit code 66), not just a report.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
env -u DISPLAY "$build/VeltoTests" --gtest_filter="${TSAN_TESTS:-Threads.*}"

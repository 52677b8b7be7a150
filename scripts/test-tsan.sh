#!/usr/bin/env bash
# ThreadSanitizer pass: builds only the unit-test binary with -fsanitize=thread (no plug-in
# formats) into ${TSAN_BUILD_DIR:-build-tsan} and runs the tests that share the processor between
# threads. Any data race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-build.sh
sanitizer_build "${TSAN_BUILD_DIR:-build-tsan}" VELTO_TSAN
# A race found is a failure (exit code 66), not just a report.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
env -u DISPLAY "$build/VeltoTests" --gtest_filter="${TSAN_TESTS:-Threads.*}"

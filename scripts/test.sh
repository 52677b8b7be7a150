#!/usr/bin/env bash
# Set-up, build, then every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# The tests that share the processor between threads, under ThreadSanitizer in their own build.
bash scripts/test-tsan.sh
build=${BUILD_DIR:-build}
# No display: unset DISPLAY so no stray X server is used either.
env -u DISPLAY ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-}

#!/usr/bin/env bash
# Sanitizer fuzz smoke: builds only the unit-test binary with AddressSanitizer and
# UndefinedBehaviorSanitizer (no plug-in formats) into ${ASAN_BUILD_DIR:-build-asan} and runs the
# tests that feed damaged reference files and saved states through the plug-in's entry points,
# a few thousand of each, every case under a time limit. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/sanitizer-build.sh
sanitizer_build "${ASAN_BUILD_DIR:-build-asan}" VELTO_ASAN
# No single allocation above 512 MB: a reader that believes a chunk's stated size fails here.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0 max_allocation_size_mb=512 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
export VELTO_FUZZ_FILES=${VELTO_FUZZ_FILES:-2500} VELTO_FUZZ_STATES=${VELTO_FUZZ_STATES:-2500}
env -u DISPLAY "$build/VeltoTests" --gtest_filter="${ASAN_TESTS:-Untrusted*:StateFuzz.*:ReferenceLoader.*}"

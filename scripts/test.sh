#!/usr/bin/env bash
# Set-up, build, then every test, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
# The tests that share the processor between threads, under ThreadSanitizer in their own build.
bash scripts/test-tsan.sh
# Damaged reference files and saved states under AddressSanitizer and UBSan, in their own build.
bash scripts/test-asan.sh
build=${BUILD_DIR:-build}
# No display: unset DISPLAY so no stray X server is used either.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
env -u DISPLAY ctest --test-dir "$build" --output-on-failure -j"$(nproc)" ${CTEST_ARGS:-} | tee "$log" || status=$?
# One plain closing line, after ctest's list of disabled measurement runs.
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
if [ -n "$summary" ]; then
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<< "$summary")
    failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<< "$summary")
    echo "ctest: $((total - failed)) passed, $failed failed"
fi
exit "$status"

#!/usr/bin/env bash
# The demo as a user runs it from another folder, on the build that is there: a file given by a
# relative path is found, a folder is refused, and "before" and "after" have the same rate.
#   demo_test.sh BUILD_DIR
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
export BUILD_DIR=$(cd "$1" && pwd) DEMO_SKIP_BUILD=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DEMO_OUT_DIR=$work/out
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/caller/takes"
cd "$work/caller"
sox -n -r 22050 -c 1 -b 16 takes/low.wav synth 1.0 sine 440 gain -12

out=$(bash "$repo/scripts/demo.sh" takes/low.wav 2>&1) || fail "a relative path from another folder: $out"
[ -f "$DEMO_OUT_DIR/low-velto.wav" ] || fail "no output for takes/low.wav: $out"
before=$(sed -n 's/^demo: before: //p' <<< "$out")
[ -n "$before" ] && [ -f "$before" ] || fail "no before file named: $out"
[ "$(soxi -r "$before" 2>/dev/null)" = "$(soxi -r "$DEMO_OUT_DIR/low-velto.wav" 2>/dev/null)" ] \
    || fail "before $(soxi -r "$before" 2>/dev/null) Hz and after $(soxi -r "$DEMO_OUT_DIR/low-velto.wav" 2>/dev/null) Hz"

if out=$(bash "$repo/scripts/demo.sh" takes 2>&1); then
    fail "a folder: exit 0"
elif ! grep -q "is a folder" <<< "$out"; then
    fail "a folder: $out"
fi
if out=$(bash "$repo/scripts/demo.sh" takes/none.wav 2>&1); then
    fail "a missing file: exit 0"
elif ! grep -q "no such file: takes/none.wav" <<< "$out"; then
    fail "a missing file: $out"
fi

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

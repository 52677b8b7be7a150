#!/usr/bin/env bash
# velto-render as a user runs it: clear failures with a non-zero exit, the listing, and renders
# whose levels, length, rate and latency are measured from the files written.
#   render_tool_test.sh PATH/TO/velto-render
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_error "what" "message part" args...: the run must fail and say so.
expect_error() {
    local what=$1 message=$2; shift 2
    if out=$("$tool" "$@" 2>&1); then
        fail "$what: exit 0"
    elif ! grep -qF -- "$message" <<< "$out"; then
        fail "$what: no '$message' in: $out"
    fi
}

sox -n -r 48000 -c 1 -b 24 "$work/tone.wav" synth 1.0 sine 1000 gain -12
sox -n -r 22050 -c 1 -b 16 "$work/low.wav" synth 0.5 sine 440 gain -12
echo "not audio" > "$work/text.wav"

expect_error "missing input" "input file not found" "$work/none.wav" "$work/out.wav"
expect_error "unreadable input" "cannot read audio" "$work/text.wav" "$work/out.wav"
expect_error "unknown program" "unknown program" "$work/tone.wav" "$work/out.wav" --format lv2 --program "No Such Program"
expect_error "unknown parameter" "unknown parameter 'loudness'" "$work/tone.wav" "$work/out.wav" --set loudness=3
expect_error "value out of range" "out of range" "$work/tone.wav" "$work/out.wav" --set in_gain=30
expect_error "unknown choice" "is not one of" "$work/tone.wav" "$work/out.wav" --set fx_verb_style=CAVE
expect_error "not a number" "is not a number" "$work/tone.wav" "$work/out.wav" --set hpf_freq=low
expect_error "bad option" "unknown option" "$work/tone.wav" "$work/out.wav" --loud
expect_error "no output" "give an input file and an output file" "$work/tone.wav"
expect_error "mono through LV2 when asked" "does not offer 1-channel" "$work/tone.wav" "$work/out.wav" --format lv2 --channels 1

for format in vst3 lv2; do
    list=$("$tool" --list --format "$format" 2>&1) || fail "$format --list failed: $list"
    grep -q "^Velto ($(tr a-z A-Z <<< "$format"))" <<< "$list" || fail "$format --list shows no name"
    grep -q "in_gain .*Input Gain" <<< "$list" || fail "$format --list shows no in_gain"
    grep -q "Init (Neutral)\|programs (0)" <<< "$list" || fail "$format --list shows no programs"

    out=$("$tool" "$work/tone.wav" "$work/$format.wav" --format "$format" --set in_gain=-6 --set fx_verb_style=HALL \
          --block 100 --stats --impulse 2>&1) || fail "$format render failed: $out"
    echo "$out" | sed "s/^/  $format: /"
    grep -q "impulse delay: .*as reported" <<< "$out" || fail "$format: impulse delay is not the reported latency"
    change=$(awk '/^change:/ { print $6 }' <<< "$out")
    python3 -c "import sys; sys.exit(0 if abs(float('$change') + 6.0) < 0.1 else 1)" 2>/dev/null \
        || fail "$format: RMS change '$change' dB, not -6"
    [ "$(soxi -r "$work/$format.wav" 2>/dev/null)" = 48000 ] || fail "$format: output rate"
    [ "$(soxi -s "$work/$format.wav" 2>/dev/null)" = 48000 ] || fail "$format: output is not as long as the input"
done
[ "$(soxi -c "$work/vst3.wav")" = 1 ] || fail "a mono file through the VST3 is not rendered mono"
[ "$(soxi -c "$work/lv2.wav")" = 2 ] || fail "a mono file through the LV2 is not rendered stereo"

# A file below 44.1 kHz is resampled to 48 kHz and keeps its length and level.
out=$("$tool" "$work/low.wav" "$work/low-out.wav" --stats --quiet 2>&1) || fail "resampled render failed: $out"
grep -q "resampled from 22050" <<< "$out" || fail "no resampling reported: $out"
[ "$(soxi -r "$work/low-out.wav")" = 48000 ] || fail "resampled output rate"
[ "$(soxi -s "$work/low-out.wav")" = 24000 ] || fail "resampled output length $(soxi -s "$work/low-out.wav")"
change=$(awk '/^change:/ { print $6 }' <<< "$out")
python3 -c "import sys; sys.exit(0 if abs(float('$change')) < 0.1 else 1)" 2>/dev/null || fail "resampled level change '$change' dB"

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

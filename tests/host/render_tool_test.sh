#!/usr/bin/env bash
# velto-render as a user runs it: clear failures with a non-zero exit, the listing, and renders
# whose levels, length, rate and latency are measured from the files written.
#   render_tool_test.sh PATH/TO/velto-render
set -uo pipefail
tool=$1
repo=$(cd "$(dirname "$0")/../.." && pwd)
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
expect_error "not a switch value" "'maybe' is not a switch value: On or Off" "$work/tone.wav" "$work/out.wav" --set out_limiter=maybe
expect_error "missing state" "no state file at" "$work/tone.wav" "$work/out.wav" --state "$work/none.bin"
expect_error "not a state" "holds no Velto state" "$work/tone.wav" "$work/out.wav" --state "$work/text.wav"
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

# RMS change in dB that a render's --stats reports.
rms_change() { awk '/^change:/ { print $6 }' <<< "$1"; }
# near VALUE TARGET TOLERANCE
near() { python3 -c "import sys; sys.exit(0 if abs(float('$1') - ($2)) <= $3 else 1)" 2>/dev/null; }

sox -n -r 48000 -c 2 -b 24 "$work/stereo.wav" synth 1.0 sine 300 sine 3000 gain -15
sox -n -r 48000 -c 2 -b 24 "$work/high.wav" synth 1.0 sine 8000 gain -15

# A parameter set after a program keeps its value, in both formats and for every kind of value.
for format in vst3 lv2; do
    base=$("$tool" "$work/stereo.wav" "$work/p-$format.wav" --format "$format" --program "Warm & Intimate" --stats 2>&1) \
        || fail "$format program render failed: $base"
    grep -q '^program: "Warm & Intimate"$' <<< "$base" || fail "$format: the program applied is not named: $base"
    quieter=$("$tool" "$work/stereo.wav" "$work/q-$format.wav" --format "$format" --program "Warm & Intimate" \
              --set out_gain=-13.3 --set air_gain=4 --set bypass_fx=On --set in_gain=0 --stats 2>&1) \
        || fail "$format program + set render failed: $quieter"
    # out_gain -13.3 dB instead of the program's -1.3 dB: 12 dB quieter.
    near "$(rms_change "$quieter")" "$(rms_change "$base") - 12" 0.5 \
        || fail "$format: --set after --program not heard ($(rms_change "$base") then $(rms_change "$quieter") dB)"

    # The first program, which a fresh instance already names, is applied before the set too.
    out=$("$tool" "$work/stereo.wav" "$work/q-$format.wav" --format "$format" --program "Init (Neutral)" \
          --set out_gain=-12 --stats 2>&1) || fail "$format first program + set render failed: $out"
    near "$(rms_change "$out")" -12 0.05 || fail "$format: --set after the first program not heard ($(rms_change "$out") dB)"

    # The listing shows the program's values.
    list=$("$tool" --list --format "$format" --program "Aggressive / Rap" 2>&1) || fail "$format --list --program failed: $list"
    grep -qE "hpf_freq +HPF Freq +110" <<< "$list" || fail "$format --list does not show the program's low cut: $(grep hpf_freq <<< "$list")"
    grep -qE "out_limiter +Output Limiter +(On|1)" <<< "$list" || fail "$format --list does not show the program's limiter"
    grep -q "Aggressive / Rap  (current)" <<< "$list" || fail "$format --list does not mark the program current"
    [ "$(grep -c "(current)" <<< "$list")" = 1 ] || fail "$format --list marks more than one program current"
done
# Without a program an LV2 render names none.
out=$("$tool" "$work/stereo.wav" "$work/o.wav" --format lv2 2>&1) || fail "plain LV2 render failed: $out"
! grep -q "^program:" <<< "$out" || fail "an LV2 render without --program names one: $out"

# The same settings through VST3 and LV2 give the same samples: both start from the settings alone.
# (LV2 hosts are told no tail, so both render the same one.)
for format in vst3 lv2; do
    "$tool" "$work/stereo.wav" "$work/set-$format.wav" --format "$format" --set in_gain=-6 --set fx_verb_amt=40 \
        --set fx_verb_style=HALL --set out_limiter=On --tail 1 --bits 32 --quiet > /dev/null 2>&1 || fail "$format render with sets failed"
done
cmp -s "$work/set-vst3.wav" "$work/set-lv2.wav" || fail "VST3 and LV2 renders with the same parameters differ"
# Programs by name: LV2 hosts list presets in an order of their own.
for name in "Init (Neutral)" "Modern Pop Vocal" "Warm & Intimate" "Bright & Present" "Aggressive / Rap" "Podcast / Spoken"; do
    for format in vst3 lv2; do
        "$tool" "$work/stereo.wav" "$work/same-$format.wav" --format "$format" --program "$name" --tail 1 --bits 32 --quiet \
            > /dev/null 2>&1 || fail "$format render of \"$name\" failed"
    done
    cmp -s "$work/same-vst3.wav" "$work/same-lv2.wav" || fail "VST3 and LV2 renders of \"$name\" differ"
done

# --stats compares the input and the output over the same span and gives the tail on its own: at
# the defaults the level does not change, however long the tail.
out=$("$tool" "$work/stereo.wav" "$work/o.wav" --tail 1 --stats 2>&1) || fail "render with a tail failed: $out"
near "$(rms_change "$out")" 0 0.05 || fail "the level change at the defaults with a 1 s tail is $(rms_change "$out") dB"
grep -q "^tail: .*peak .*RMS" <<< "$out" || fail "no level of the tail: $out"

# Saved states: an adapted and matched project renders with its match EQ heard; a state saved by
# the tool renders the same as the settings it was saved from, in either format.
golden=$repo/tests/fixtures/state/adapted-matched-v1.bin
for format in vst3 lv2; do
    matched=$("$tool" "$work/high.wav" "$work/m.wav" --format "$format" --state "$golden" --stats 2>&1) \
        || fail "$format render of the golden state failed: $matched"
    grep -q "^state: .*adapted-matched-v1.bin" <<< "$matched" || fail "$format: the state is not named"
    unmatched=$("$tool" "$work/high.wav" "$work/u.wav" --format "$format" --state "$golden" --set bypass_match=On --stats 2>&1) \
        || fail "$format render of the golden state without its match EQ failed: $unmatched"
    python3 -c "import sys; sys.exit(0 if abs(float('$(rms_change "$matched")') - float('$(rms_change "$unmatched")')) > 1.0 else 1)" \
        || fail "$format: the golden state's match EQ is not heard ($(rms_change "$matched") against $(rms_change "$unmatched") dB)"
done
"$tool" "$work/stereo.wav" "$work/saved-a.wav" --program 3 --set air_gain=5.5 --set fx_verb_style=HALL --set fx_verb_amt=30 \
    --save-state "$work/saved.bin" --tail 1 --bits 32 --quiet > /dev/null 2>&1 || fail "render with --save-state failed"
for format in vst3 lv2; do
    "$tool" "$work/stereo.wav" "$work/saved-$format.wav" --format "$format" --state "$work/saved.bin" --tail 1 --bits 32 --quiet \
        > /dev/null 2>&1 || fail "$format render of a saved state failed"
    cmp -s "$work/saved-a.wav" "$work/saved-$format.wav" || fail "$format render of the saved state differs from the settings'"
done
# An LV2 host's state folder, as make-lv2-state.py writes one.
python3 "$repo/scripts/make-lv2-state.py" urn:oruvan:velto "$work/lv2state" in_gain=-6.0206
out=$("$tool" "$work/stereo.wav" "$work/o.wav" --state "$work/lv2state" --stats 2>&1) || fail "render of an LV2 state failed: $out"
near "$(rms_change "$out")" -6.02 0.05 || fail "the LV2 state's input gain is not heard: $(rms_change "$out") dB"

# The LV2 helper says how to use it.
help=$(python3 "$repo/scripts/make-lv2-state.py" --help 2>&1) || fail "make-lv2-state.py --help failed: $help"
grep -q "^usage: make-lv2-state.py" <<< "$help" || fail "make-lv2-state.py --help shows no usage: $help"

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

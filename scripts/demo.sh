#!/usr/bin/env bash
# The demo: sets up the machine, builds the plug-in and the render tool, then renders a vocal
# through the built plug-in (hosted as a VST3, exactly as a host loads it) and says what changed.
#   bash scripts/demo.sh [VOCAL.wav|.aif|.mp3] [velto-render options, e.g. --program 2 --set air_gain=4]
# Without a file it speaks a phrase of its own with espeak-ng. Files go to out/ in the repository;
# the "before" and "after" files there have the same sample rate.
# DEMO_SKIP_BUILD=1 skips the set-up and the build (for a build that is already there).
set -euo pipefail
input=
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    # A relative path is the caller's, so it is resolved before leaving the caller's folder.
    [ -e "$1" ] || { echo "demo: no such file: $1" >&2; exit 1; }
    [ ! -d "$1" ] || { echo "demo: $1 is a folder: give an audio file (WAV, AIFF or MP3)" >&2; exit 1; }
    input=$(realpath "$1"); shift
fi
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
if [ "${DEMO_SKIP_BUILD:-0}" != 1 ]; then
    bash scripts/setup.sh
    # Only what the demo runs; the test command builds the tests and the benchmark.
    bash scripts/build.sh VeltoRender
fi
tool=$build/velto-render
out=${DEMO_OUT_DIR:-out}
mkdir -p "$out"

if [ -z "$input" ]; then
    input=$out/spoken.wav
    espeak-ng -v en-us -s 150 -w "$out/spoken-espeak.wav" \
        "This is Velto, a vocal chain in one plug-in. Listen to the voice before, and after."
    # espeak-ng speaks at 22.05 kHz, below the plug-in's rates: the render tool would resample it
    # to 48 kHz, so the phrase is made at 48 kHz here and before and after compare side by side.
    sox "$out/spoken-espeak.wav" -r 48000 "$input"
    rm -f "$out/spoken-espeak.wav"
    echo "demo: no file given, spoke a phrase into $input"
fi

# A factory program: the one meant for a sung or spoken lead where the plug-in has it, the
# default program otherwise. Options given to the demo come after and win.
program=()
if env -u DISPLAY "$tool" --list | grep -q "Modern Pop Vocal"; then
    program=(--program "Modern Pop Vocal")
fi

name=$(basename "${input%.*}")
output=$out/$name-velto.wav
echo
env -u DISPLAY "$tool" "$input" "$output" "${program[@]}" --stats --impulse "$@" | tee "$out/$name-velto.txt"

# The render tool resamples a file outside 44.1 to 192 kHz: give the "before" the same rate
# (where sox reads the file; it reads no MP3 without an extra package).
before=$input
in_rate=$(soxi -r "$input" 2>/dev/null || true)
out_rate=$(soxi -r "$output")
if [ -n "$in_rate" ] && [ "$in_rate" != "$out_rate" ]; then
    before=$out/$name-before.wav
    sox "$input" -r "$out_rate" "$before"
fi
echo
echo "demo: before: $before"
echo "      after:  $output   (report: $out/$name-velto.txt)"

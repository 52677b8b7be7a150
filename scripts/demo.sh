#!/usr/bin/env bash
# The demo: sets up the machine, builds everything, then renders a vocal through the built plug-in
# (hosted as a VST3, exactly as a host loads it) and says what changed.
#   bash scripts/demo.sh [VOCAL.wav|.aif|.mp3] [velto-render options, e.g. --program 2 --set air_gain=4]
# Without a file it speaks a phrase of its own with espeak-ng. Files go to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
input=
if [ $# -gt 0 ] && [[ $1 != -* ]]; then
    input=$(realpath "$1"); shift
    [ -f "$input" ] || { echo "demo: no such file: $input"; exit 1; }
fi

bash scripts/setup.sh
bash scripts/build.sh
build=${BUILD_DIR:-build}
tool=$build/velto-render
mkdir -p out

if [ -z "$input" ]; then
    input=out/spoken.wav
    espeak-ng -v en-us -s 150 -w "$input" \
        "This is Velto, a vocal chain in one plug-in. Listen to the voice before, and after."
    echo "demo: no file given, spoke a phrase into $input"
fi

# A factory program: the one meant for a sung or spoken lead where the plug-in has it, the
# default program otherwise. Options given to the demo come after and win.
program=()
if env -u DISPLAY "$tool" --list | grep -q "Modern Pop Vocal"; then
    program=(--program "Modern Pop Vocal")
fi

name=$(basename "${input%.*}")
output=out/$name-velto.wav
echo
env -u DISPLAY "$tool" "$input" "$output" "${program[@]}" --stats --impulse "$@" | tee out/$name-velto.txt
echo
echo "demo: before: $input"
echo "      after:  $output   (report: out/$name-velto.txt)"

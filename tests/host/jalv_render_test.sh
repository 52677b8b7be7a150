#!/usr/bin/env bash
# The built LV2 in a real external host: jalv on a dummy JACK server renders a 1 kHz tone, once
# as the plug-in starts and once with a restored state that sets the input gain to -6.02 dB.
#   jalv_render_test.sh LV2_FOLDER URI
set -euo pipefail
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
export LV2_PATH=$(cd "$1" && pwd)
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Level in dBFS of channel 1: the median RMS of its 10 ms windows that carry the tone. On a busy
# machine the dummy driver can drop a period now and then; the median ignores those gaps and the
# clicks at their edges.
level_db() {
    sox "$1" -t f32 -c 1 - remix 1 2>/dev/null | python3 -c '
import array, math, statistics, sys
x = array.array("f", sys.stdin.buffer.read())
w = 480
levels = [math.sqrt(sum(v * v for v in x[i:i + w]) / w) for i in range(0, len(x) - w, w)]
levels = [l for l in levels if l > 0.01]
print("%.3f" % (20 * math.log10(statistics.median(levels))) if levels else "-200")'
}
near() { python3 -c "import sys; sys.exit(0 if abs(($1) - ($2)) <= $3 else 1)"; }

lv2ls | grep -qxF "$uri" || { echo "lv2ls does not list $uri in $LV2_PATH"; exit 1; }

sox -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 2.0 sine 1000 gain -12
python3 "$scripts/make-lv2-state.py" "$uri" "$work/state" in_gain=-6.0206

"$scripts/lv2-render-jalv.sh" "$uri" "$work/in.wav" "$work/plain.wav"
"$scripts/lv2-render-jalv.sh" "$uri" "$work/in.wav" "$work/quieter.wav" -l "$work/state"

in_db=$(level_db "$work/in.wav")
plain_db=$(level_db "$work/plain.wav")
quieter_db=$(level_db "$work/quieter.wav")
echo "levels: input $in_db dBFS, through jalv $plain_db dBFS, with in_gain -6.02 dB $quieter_db dBFS"

near "$plain_db" "$in_db" 0.5 || { echo "FAIL: the plug-in at its defaults changed the level"; exit 1; }
near "$quieter_db - $plain_db" -6.02 0.1 || { echo "FAIL: the restored input gain did not take"; exit 1; }
echo "PASS"

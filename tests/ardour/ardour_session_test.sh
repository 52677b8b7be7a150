#!/usr/bin/env bash
# The built VST3 and LV2 in Ardour, headless: Debian's ardour7-lua session tool on the Dummy
# backend builds a 48 kHz session with mono and stereo tracks (common.lua lists them), exports it,
# checks every track against its dry twin (level, alignment to the sample, no silence, no NaN),
# then saves, closes and reopens it and checks what Ardour's controls read.
#   ardour_session_test.sh ARTEFACTS_DIR      (the folder holding VST3/ and LV2/)
# Exits 77 (skipped) when Ardour is not installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
artefacts=$(cd "$1" && pwd)
lua_tool=${ARDOUR_LUA:-$(command -v ardour7-lua || true)}   # ARDOUR_LUA: another build of the tool
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua_tool" ] || [ ! -x "$scanner" ]; then
    echo "SKIP: Ardour 7 (ardour7-lua, ardour-vst3-scanner) is not installed"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A throw-away HOME: Ardour's configuration, plug-in cache and export presets live there.
export HOME=$work/home
mkdir -p "$HOME/.vst3" "$HOME/.config/ardour7/export"
ln -s "$artefacts/VST3/Velto.vst3" "$HOME/.vst3/Velto.vst3"
cp "$here/velto-float.preset" "$HOME/.config/ardour7/export/"
export LV2_PATH=$artefacts/LV2
session=$work/session
snapshot=velto
exports=$work/export
layout=$work/layout.txt

# Ardour lists a VST3 only once its scanner has seen it (and again whenever the binary changes).
LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$HOME/.vst3/Velto.vst3" > "$work/scan.log" 2>&1 \
    || { echo "FAIL: Ardour's VST3 scanner refused the plug-in:"; cat "$work/scan.log"; exit 1; }

# A short spoken phrase, mono and stereo (the right channel quieter, so the channels differ).
espeak-ng -w "$work/phrase.wav" "A short phrase, sung softly and clearly, then a little louder." 2> /dev/null
sox "$work/phrase.wav" -r 48000 -b 32 -e floating-point "$work/mono.wav" rate -v gain -3
sox "$work/mono.wav" "$work/stereo.wav" remix 1 1v0.5

# Ardour's session tool itself aborts now and then on a corrupted heap (seen with no plug-in in
# the session at all), and its export has hung waiting for its own disk thread. A step whose tool
# dies or hangs (60 s; a step takes 5 to 20) runs once more, and says so; a second time fails.
run_step() {
    local name=$1 reset=$2; shift 2
    local attempt rc
    for attempt in 1 2; do
        $reset
        rc=0
        timeout 60 "$lua_tool" "$here/$name.lua" "$here" "$@" > "$work/$name.log" 2>&1 || rc=$?
        # The steps' own lines: what the controls read, what was exported, how far the step got.
        grep -E '^(FAIL|(new|reopened) |exported |(created|rendered|reopened)$)' "$work/$name.log" || true
        if [ "$rc" -eq 0 ] && grep -q "^$(step_done_word "$name")\$" "$work/$name.log"; then
            return 0
        fi
        if grep -q '^FAIL' "$work/$name.log" || { [ "$rc" -ne 0 ] && [ "$rc" -lt 124 ]; }; then
            echo "FAIL: step $name (exit $rc); its log:"
            tail -n 40 "$work/$name.log"
            exit 1
        fi
        if [ "$attempt" -eq 1 ]; then
            echo "NOTE: ardour7-lua died in step $name (exit $rc: $(grep -m1 -E 'free\(\)|corrupt|Segmentation|Abort' "$work/$name.log" || echo 'no message')); running the step once more"
        else
            echo "FAIL: ardour7-lua died again in step $name (exit $rc); its log:"
            tail -n 40 "$work/$name.log"
            exit 1
        fi
    done
}
step_done_word() { case $1 in create) echo created ;; render) echo rendered ;; reopen) echo reopened ;; esac; }
reset_create() { rm -rf "$session" "$layout"; }
reset_render() { rm -rf "$exports"; }
reset_none() { :; }

echo "== a new session: tracks, Velto as VST3 and LV2, output gain and a factory program"
run_step create reset_create "$session" "$snapshot" "$layout"
# Headless Ardour cannot import audio: the phrase goes into the saved session file.
python3 "$here/session_tool.py" place "$session" "$snapshot" "$layout" "$work/mono.wav" "$work/stereo.wav"

echo "== reopened with the phrase on every track, exported"
run_step render reset_render "$session" "$snapshot" "$exports"
python3 "$here/session_tool.py" check "$exports/session.wav" "$layout" \
    || { echo "FAIL: the export does not sound as it should"; exit 1; }

echo "== saved, closed and reopened"
run_step reopen reset_none "$session" "$snapshot"
echo "PASS"

#!/usr/bin/env bash
# `cmake --install` as a user runs it: into a prefix (lib/vst3, lib/lv2, bin) and into the home
# folder (~/.vst3, ~/.lv2, ~/bin); the installed VST3 and LV2 load and render through the host
# harness, and the installed LV2 is the one with the rewritten description.
#   install_test.sh BUILD_DIR PATH/TO/velto-render
set -uo pipefail
build=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# No plug-in folders of the user's own are searched.
export HOME=$work/home
unset LV2_PATH VST3_PATH
mkdir -p "$HOME"

sox -n -r 48000 -c 2 -b 24 "$work/tone.wav" synth 0.5 sine 1000 gain -12

# check_installed VST3_DIR LV2_DIR BIN_DIR
check_installed() {
    local vst3=$1 lv2=$2 bin=$3
    [ -f "$vst3/Velto.vst3/Contents/x86_64-linux/Velto.so" ] || fail "no VST3 binary in $vst3"
    [ -f "$lv2/Velto.lv2/manifest.ttl" ] && [ -f "$lv2/Velto.lv2/dsp.ttl" ] || fail "no LV2 bundle in $lv2"
    [ -x "$bin/Velto" ] || fail "no Standalone in $bin"
    grep -q "plug:bypass ;\|plug:bypass ,$" "$lv2/Velto.lv2/dsp.ttl" 2>/dev/null && fail "the installed LV2 offers a second bypass"

    local list
    list=$("$tool" --list --plugin "$vst3/Velto.vst3" 2>&1) || fail "the installed VST3 does not load: $list"
    grep -q "file: *$vst3/Velto.vst3" <<< "$list" || fail "the VST3 listed is not the installed one: $(grep file: <<< "$list")"
    list=$("$tool" --list --format lv2 --plugin "$lv2" 2>&1) || fail "the installed LV2 does not load: $list"
    grep -q "in_gain .*Input Gain" <<< "$list" || fail "the installed LV2 shows no parameters"
    for format in vst3 lv2; do
        local where=$vst3/Velto.vst3
        [ "$format" = lv2 ] && where=$lv2
        out=$("$tool" "$work/tone.wav" "$work/out.wav" --format "$format" --plugin "$where" --set in_gain=-6 --stats 2>&1) \
            || fail "render through the installed $format failed: $out"
        grep -q "^change: .*RMS -6.0" <<< "$out" || fail "the installed $format did not render as set: $(grep change: <<< "$out")"
    done
}

if out=$(cmake --install "$build" --prefix "$work/usr" 2>&1); then
    check_installed "$work/usr/lib/vst3" "$work/usr/lib/lv2" "$work/usr/bin"
else
    fail "cmake --install --prefix failed: $out"
fi

# Installing again replaces the bundles whole.
touch "$work/usr/lib/vst3/Velto.vst3/stale-file"
cmake --install "$build" --prefix "$work/usr" > /dev/null 2>&1 || fail "a second install failed"
[ ! -e "$work/usr/lib/vst3/Velto.vst3/stale-file" ] || fail "a second install kept a stale file in the bundle"

if out=$(cmake --install "$build" --prefix "$HOME" 2>&1); then
    check_installed "$HOME/.vst3" "$HOME/.lv2" "$HOME/bin"
    [ ! -e "$HOME/lib" ] || fail "a home install wrote into ~/lib"
else
    fail "cmake --install --prefix ~ failed: $out"
fi

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

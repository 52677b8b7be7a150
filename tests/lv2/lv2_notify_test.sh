#!/usr/bin/env bash
# What an LV2 host hears on the plug-in's notify port: a patch:Set for every parameter the
# plug-in declares, with its value, once it is instantiated and again after a state restore
# (here a saved state with the output gain at -6 dB and the low cut at 120 Hz). Without them a
# host's controls would read 0 until something moved them, whatever the plug-in sounds like.
#   lv2_notify_test.sh READER LV2_FOLDER URI
set -euo pipefail
reader=$1
export LV2_PATH=$(cd "$2" && pwd)
uri=$3
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$scripts/make-lv2-state.py" "$uri" "$work/state" out_gain=-6 hpf_freq=120
"$reader" "$uri" "$work/state" > "$work/notify.txt"

# The parameters the plug-in declares, from its own description.
ttl=$LV2_PATH/Velto.lv2/dsp.ttl
grep -B1 'a lv2:Parameter' "$ttl" | sed -n 's/^plug:\([A-Za-z0-9_]*\)$/\1/p' | sort > "$work/declared.txt"
[ -s "$work/declared.txt" ] || { echo "FAIL: no parameters found in $ttl"; exit 1; }

status=0
for section in instantiated restored; do
    # "patch:Set <uri>:<id> <value>" lines of this section
    awk -v s="$section" '/^(instantiated|restored)$/ { on = ($0 == s); next } on && /^patch:Set / { print }' "$work/notify.txt" \
        | sed "s|^patch:Set $uri:||" > "$work/$section.txt"
    cut -d' ' -f1 "$work/$section.txt" | sort | uniq > "$work/$section.ids"
    missing=$(comm -23 "$work/declared.txt" "$work/$section.ids" | tr '\n' ' ')
    echo "$section: $(wc -l < "$work/$section.txt") patch:Set messages for $(wc -l < "$work/declared.txt") declared parameters"
    [ -z "$missing" ] || { echo "FAIL: $section: never reported: $missing"; status=1; }
done

value_of() { awk -v id="$2" '$1 == id { v = $2 } END { print v }' "$work/$1.txt"; }
check() {
    local section=$1 id=$2 want=$3 got
    got=$(value_of "$section" "$id")
    echo "$section: $id = $got"
    python3 -c "import sys; sys.exit(0 if '$got' and abs(float('$got') - ($want)) < 1e-3 else 1)" \
        || { echo "FAIL: $section: $id reported as '$got', not $want"; status=1; }
}
check instantiated hpf_freq 20
check instantiated gate_thresh -60
check instantiated out_gain 0
check restored out_gain -6
check restored hpf_freq 120
check restored gate_thresh -60

[ "$status" -eq 0 ] && echo "PASS"
exit "$status"

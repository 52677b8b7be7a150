#!/usr/bin/env bash
# Velto's cost as ratios to open-source LV2 effects doing the same jobs (Debian packages), measured
# in one run on one machine: absolute figures move threefold between machines, ratios much less.
# Stereo, 48 kHz, host blocks of 512, the speech-like test signal, best of N passes on both sides;
# the open-source effects engaged like Velto's full load (EQ gains non-zero, compressors
# compressing, the limiter with true peak on and 12 dB of gain into it).
#
#   bash bench/compare.sh [--seconds S] [--passes N] [--rounds R] [--cpu C]
#   (defaults: 1 s, 2 passes, 5 rounds, the last processor)
#
# Each round times every open-source effect and then every Velto stage; each figure is the best
# over all rounds and passes, so a busy spell on a shared machine does not land on one side only.
# Both sides run on the same processor (taskset): on a shared or virtual machine processors differ
# in speed from moment to moment (a busy sibling thread), and a process landing on a slow one
# would move one side's figure by a third. Both sides flush subnormal numbers, as hosts do.
#
# Installs the plug-ins if missing (needs root or sudo), builds velto-bench and velto-lv2time
# into BUILD_DIR (default build/), prints the table and the target lines. Not part of CI.
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
SECONDS_PER_PASS=1
PASSES=2
ROUNDS=5
CPU=$(( $(nproc) - 1 ))
while [[ $# -gt 0 ]]; do
    case "$1" in
        --seconds) SECONDS_PER_PASS=$2; shift 2 ;;
        --passes) PASSES=$2; shift 2 ;;
        --rounds) ROUNDS=$2; shift 2 ;;
        --cpu) CPU=$2; shift 2 ;;
        *) echo "usage: bash bench/compare.sh [--seconds S] [--passes N] [--rounds R] [--cpu C]" >&2; exit 2 ;;
    esac
done

packages=(x42-plugins lsp-plugins-lv2 calf-plugins dragonfly-reverb-lv2 lilv-utils liblilv-dev pkg-config)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "installing ${missing[*]}" >&2
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >&2
fi

if [[ ! -f "$BUILD_DIR/CMakeCache.txt" ]]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTO_BENCH_COMPARE=ON >&2
else
    cmake -S . -B "$BUILD_DIR" -DVELTO_BENCH_COMPARE=ON >/dev/null 2>&1 || cmake -S . -B "$BUILD_DIR" -DVELTO_BENCH_COMPARE=ON >&2
fi
cmake --build "$BUILD_DIR" -j4 --target VeltoBench VeltoLv2Time >&2

timing=(--seconds "$SECONDS_PER_PASS" --passes "$PASSES")
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$CPU")
declare -A cost velto
# keep the lower of the figure so far and a new one
lower() { awk -v a="${1:-}" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
time_lv2() {
    local key=$1
    shift
    cost[$key]=$(lower "${cost[$key]:-}" "$("${pin[@]}" "$BUILD_DIR/velto-lv2time" "${timing[@]}" "$@")")
}

LSP=http://lsp-plug.in/plugins/lv2
CALF=http://calf.sourceforge.net/plugins
eq10=()
freqs=(60 120 250 500 1000 2000 3500 6000 9000 14000)
for i in "${!freqs[@]}"; do eq10+=("ft_$i=1" "f_$i=${freqs[$i]}" "g_$i=$((i % 2 == 0 ? 1 : 0)).8"); done
for ((round = 1; round <= ROUNDS; ++round)); do
    echo "round $round of $ROUNDS ..." >&2
    # Thresholds as gains: 0.0056 is -45 dB, 0.03 about -30 dB (the signal's RMS is near -25 dBFS).
    time_lv2 fil4 'http://gareus.org/oss/lv2/fil4#stereo' enable=1 HighPass=1 HPfreq=100 HPQ=0.7
    time_lv2 gate $LSP/gate_stereo gt=0.0056
    time_lv2 eq3 $LSP/para_equalizer_x16_stereo ft_0=1 f_0=250 g_0=0.708 ft_1=1 f_1=1000 g_1=0.794 ft_2=1 f_2=3500 g_2=0.75
    time_lv2 eq10 $LSP/para_equalizer_x16_stereo "${eq10[@]}"
    time_lv2 comp $LSP/compressor_stereo al=0.03
    time_lv2 calfcomp $CALF/Compressor threshold=0.03
    time_lv2 sat $CALF/Saturator mix=0.6
    time_lv2 deess $CALF/Deesser threshold=0.02
    time_lv2 eq2 $LSP/para_equalizer_x16_stereo ft_0=1 f_0=4000 g_0=1.26 ft_1=1 f_1=12000 g_1=1.58
    time_lv2 delay $LSP/art_delay_stereo on0=1 dref0=1
    time_lv2 room urn:dragonfly:room
    time_lv2 duck $LSP/sc_compressor_stereo sct=1 al=0.03
    time_lv2 dpl 'http://gareus.org/oss/lv2/dpl#stereo' enable=1 gain=12 truepeak=1 threshold=-1
    while read -r name ns; do velto[$name]=$(lower "${velto[$name]:-}" "$ns"); done < <("${pin[@]}" "$BUILD_DIR/velto-bench" --compare "${timing[@]}")
done

# job | open-source effect | its cost key(s) | Velto's stage
rows=(
    "low cut|x42 fil4 stereo|fil4|HighPassModule"
    "gate|LSP gate stereo|gate|GateModule"
    "corrective EQ, 3 bands|LSP para equalizer x16 stereo|eq3|SubEQModule"
    "match EQ, 10 bands|LSP para equalizer x16 stereo|eq10|MatchEQModule"
    "punch compressor|LSP compressor stereo|comp|PunchModule"
    "leveler|Calf compressor|calfcomp|LevelerModule"
    "saturation|Calf saturator|sat|SaturationModule"
    "de-esser|Calf de-esser|deess|DeEsserModule"
    "air EQ|LSP para equalizer x16 stereo|eq2|AirEQModule"
    "delay + room + ducking|LSP art delay + Dragonfly Room + LSP sc compressor|delay room duck|FXModule"
    "true-peak limiter|x42 dpl (true peak on)|dpl|OutputModule"
)

{
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores${pin:+, both sides on processor $CPU}; ns per stereo frame, 48 kHz, blocks of 512, best of $ROUNDS rounds x $PASSES passes of ${SECONDS_PER_PASS} s"
    for row in "${rows[@]}"; do
        IFS='|' read -r job theirs keys stage <<<"$row"
        sum=0
        parts=()
        for k in $keys; do sum=$(awk -v a="$sum" -v b="${cost[$k]}" 'BEGIN { print a + b }'); parts+=("${cost[$k]}"); done
        echo "ROW|$job|$theirs|$(IFS=+; echo "${parts[*]}")|$sum|$stage|${velto[$stage]:-nan}"
    done
    total=0
    for k in "${!cost[@]}"; do total=$(awk -v a="$total" -v b="${cost[$k]}" 'BEGIN { print a + b }'); done
    echo "TOTAL|$total|${velto[chain:full_load]}|${velto[chain:defaults]}"
} | awk -F'|' '
    NR == 1 { print; print ""; printf "| %-24s | %-52s | %-18s | %-16s | %8s | %9s |\n", "job", "open-source plug-in", "its cost", "Velto stage", "Velto", "Velto/it"
              printf "|%s|%s|%s|%s|%s|%s|\n", "--------------------------", "------------------------------------------------------", "--------------------", "------------------", "----------", "-----------"; next }
    $1 == "ROW" { r = $7 / $5; if (r > worst) { worst = r; worstStage = $6 }
                  printf "| %-24s | %-52s | %-18s | %-16s | %8.1f | %9.2f |\n", $2, $3, $4, $6, $7, r; next }
    $1 == "TOTAL" { full = $3 / $2; idle = $4 / $2
                    printf "| %-24s | %-52s | %-18.1f | %-16s | %8.1f | %9.2f |\n", "whole chain, full load", "sum", $2, "whole chain", $3, full
                    printf "| %-24s | %-52s | %-18.1f | %-16s | %8.1f | %9.2f |\n", "default chain", "sum", $2, "whole chain", $4, idle
                    print ""
                    printf "target: whole chain at full load <= 0.25 of the sum: %.2f (%s)\n", full, full <= 0.25 ? "met" : "NOT met"
                    printf "target: every stage <= 0.5 of its counterpart: worst %.2f, %s (%s)\n", worst, worstStage, worst <= 0.5 ? "met" : "NOT met"
                    printf "aim: default chain <= 0.1 of the sum: %.2f (%s)\n", idle, idle <= 0.1 ? "met" : "not yet" }'

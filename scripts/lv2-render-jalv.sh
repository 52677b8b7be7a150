#!/usr/bin/env bash
# Renders a WAV file through an LV2 plug-in in real Debian hosts, with no sound card:
# a JACK server on the dummy driver, jalv hosting the plug-in, jack-play and jack-record from
# jack-tools feeding and capturing it.
#   LV2_PATH=... lv2-render-jalv.sh PLUGIN_URI IN.wav OUT.wav [jalv options, e.g. -l STATE_DIR]
# JUCE's LV2 parameters are patch properties, not control ports, so jalv cannot set them with -c;
# give it a state folder instead (scripts/make-lv2-state.py writes one).
# The capture starts before the playback, so OUT.wav begins with some silence of its own.
set -euo pipefail
# JACK keeps its registry, metadata database and semaphore in /dev/shm and System V IPC, shared by
# every server on the machine: a server killed at the wrong moment leaves a lock that hangs every
# later one. As root, run in a private /dev/shm and IPC namespace so each render starts clean.
if [ -z "${VELTO_JACK_PRIVATE:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare > /dev/null \
    && unshare -mi true 2> /dev/null; then
    export VELTO_JACK_PRIVATE=1
    exec unshare -mi bash -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi
uri=$1; in=$2; out=$3; shift 3
server=velto$$
secs=$(soxi -D "$in")
rate=$(soxi -r "$in")
log=${out%.wav}
jackd -r -n "$server" -d dummy -r "$rate" -p 256 > "$log.jackd.log" 2>&1 &
jackd_pid=$!
export JACK_DEFAULT_SERVER=$server
tmp=$(mktemp -d)
cleanup() {
    for p in ${rec_pid:-} ${jalv_pid:-} $jackd_pid; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT
jack_wait -w -t 10 > /dev/null

# jalv reads console commands from stdin: hold a FIFO open so it keeps running.
mkfifo "$tmp/cmd"
jalv -n fx "$@" "$uri" < "$tmp/cmd" > "$log.jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$tmp/cmd"
for _ in $(seq 100); do jack_lsp | grep -q '^fx:audio_out_1$' && break; sleep 0.1; done
jack_lsp | grep -q '^fx:audio_out_1$' || { echo "jalv did not start:"; cat "$log.jalv.log"; exit 1; }

nch=$(jack_lsp | grep -c '^fx:audio_out_')
# A generous capture: on a busy machine clients take a while to connect.
jack-record -n "$nch" -p 'fx:audio_out_%d' -t "$(python3 -c "import math; print(math.ceil($secs) + 3)")" "$out" &
rec_pid=$!
# Play only once the recorder listens to the plug-in.
for _ in $(seq 100); do [ "$(jack_lsp -c fx:audio_out_1 | wc -l)" -gt 1 ] && break; sleep 0.1; done
[ "$(jack_lsp -c fx:audio_out_1 | wc -l)" -gt 1 ] || { echo "jack-record did not connect"; exit 1; }
JACK_PLAY_CONNECT_TO='fx:audio_in_%d' jack-play "$in" > /dev/null
wait "$rec_pid"; rec_pid=
exec 3>&-

#!/usr/bin/env bash
# The Standalone in a real X window (Xvfb, no window manager, no audio device): waits for its
# window, checks its size, takes screenshots and clicks through xdotool: the help menu opens, B
# takes over from A, and the power button bypasses the plug-in (the editor mirrors the bypass
# parameter back into the button, so a dot that stays dim shows the parameter moved); each
# section opens from the chain strip, and a drag on a strip cell moves its amount.
# Then LISTEN in the real window: the Standalone on a dummy JACK server hears a spoken phrase,
# LISTEN is clicked, the window shows the adapted state and the state saved on closing holds the
# voice and the adapted values; restarted in MATCH with a reference, it gives the README picture.
#   standalone_xvfb_test.sh STANDALONE_BINARY [SCREENSHOT.png]
# Runs itself under xvfb-run when no display is set.
set -euo pipefail
app=$(realpath "$1")
keep=${2:-}

# JACK keeps its registry, metadata database and semaphore in /dev/shm and System V IPC, shared by
# every server on the machine: a server killed at the wrong moment leaves a lock that hangs every
# later one. As root, run in a private /dev/shm and IPC namespace (X's shared memory goes with it).
if [ -z "${VELTO_JACK_PRIVATE:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare > /dev/null \
    && unshare -mi true 2> /dev/null; then
    export VELTO_JACK_PRIVATE=1
    exec unshare -mi bash -c 'mount -t tmpfs -o size=512m tmpfs /dev/shm && exec bash "$0" "$@"' "$0" "$@"
fi

if [ -z "${VELTO_XVFB_INNER:-}" ]; then
    # A screen large enough that the editor opens at its design size (1180 x 766).
    exec env VELTO_XVFB_INNER=1 xvfb-run -a -s "-screen 0 2048x1536x24" bash "$0" "$@"
fi

work=$(mktemp -d)
# A fresh home: no saved audio device, window position or preferences.
export HOME=$work/home
mkdir -p "$HOME"
pid=""
jackd_pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    # A JACK server killed outright keeps its slot in JACK's table of servers: end it with TERM.
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# No audio device at all: the machine has no sound card, and the JACK library would block while
# another JACK server on the machine (the jalv test's, run alongside) holds its shared metadata
# lock. An empty stand-in for libjack, found first, leaves JUCE without JACK functions, so the
# Standalone skips JACK.
mkdir -p "$work/nojack"
echo 'int velto_no_jack;' | ${CC:-cc} -shared -fPIC -x c -o "$work/nojack/libjack.so.0" - || true
export LD_LIBRARY_PATH="$work/nojack${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

fail() { echo "FAIL: $*"; [ -n "$keep" ] && import -window root "${keep%.png}-failed.png"; exit 1; }

"$app" > "$work/app.log" 2>&1 &
pid=$!

win=""
for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | head -n 1 || true)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/app.log"; fail "the Standalone exited"; }
    sleep 0.1
done
[ -n "$win" ] || fail "no Velto window within 15 s"

# The window's geometry and its position on the root window.
eval "$(xdotool getwindowgeometry --shell "$win")"   # WIDTH HEIGHT X Y
echo "window $win at $X,$Y size ${WIDTH}x$HEIGHT"

# JUCE 7.0.5's Standalone window, with no window manager to draw a frame, has its own: a 4-pixel
# resizable border all round and a 26-pixel title bar, and between the title and the editor a
# 30-pixel notice ("Audio input is muted to avoid feedback loop") for a plug-in with inputs.
border=4; title=26; notice=30
left=$((X + border)); top=$((Y + border + title + notice))
[ "$WIDTH" -eq $((1180 + 2 * border)) ] || fail "window width $WIDTH, expected the design width 1180 and the frame"
[ "$HEIGHT" -eq $((766 + 2 * border + title + notice)) ] || fail "window height $HEIGHT, expected 766 and the frame, title and notice"

# The editor's part of the screen as a plain pixel map.
shot() {
    sleep "${1:-0.4}"
    import -window root -crop "1180x766+$left+$top" +repage -depth 8 "$work/editor.ppm"
}
# is X Y RRGGBB TOLERANCE: the pixel at editor coordinates (X, Y) is within TOLERANCE per channel
# of the colour; "isnt" the opposite. Prints the pixel found.
is() {
    local header offset got i d worst=0
    header=$(head -n 3 "$work/editor.ppm" | wc -c)   # "P6", the size, the maximum 255
    offset=$((header + 3 * ($2 * 1180 + $1)))
    got=$(od -An -tx1 -j "$offset" -N3 "$work/editor.ppm" | tr -d ' \n')
    echo "$got"
    for i in 0 2 4; do
        d=$((16#${got:$i:2} - 16#${3:$i:2}))
        d=${d#-}
        [ "$d" -gt "$worst" ] && worst=$d
    done
    [ "$worst" -le "$4" ]
}
isnt() { ! is "$@" > /dev/null; }
click() { xdotool mousemove $((left + $1)) $((top + $2)) click 1; }

shot 1.0
# The editor alone, for the README.
[ -n "$keep" ] && convert "$work/editor.ppm" "$keep"

# The mark in the top bar is accent amber; the power dot glows (power on).
is 30 28 f0a63c 40 || fail "no amber mark at the top left"
power_dot_x=$((1180 - 68 + 9)); power_dot_y=28
is $power_dot_x $power_dot_y f0a63c 40 || fail "power dot not lit at start"
# A starts selected: its underline is amber, B's is not.
a_line_x=$((1180 - 140 + 12)); b_line_x=$((1180 - 116 + 12)); line_y=40
is $a_line_x $line_y f0a63c 60 || fail "A not underlined at start"
isnt $b_line_x $line_y f0a63c 60 || fail "B underlined at start"

# Help menu: a menu window appears under the help button.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
click $((1180 - 92 + 12)) 28
opened=""
for _ in $(seq 1 30); do
    now=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
    [ "$now" -gt "$before" ] && { opened=yes; break; }
    sleep 0.1
done
[ -n "$opened" ] || fail "the help menu did not open"
[ -n "$keep" ] && { sleep 0.3; import -window root "${keep%.png}-help-menu.png"; }
# A click on the backdrop closes the menu.
click 600 40
sleep 0.3

# A/B: B takes the underline.
click $((1180 - 116 + 12)) 28
shot
is $b_line_x $line_y f0a63c 60 || fail "B did not take over from A"
isnt $a_line_x $line_y f0a63c 60 || fail "A still underlined after B"

# Power: the dot goes dim and stays dim, so the bypass parameter followed.
click $power_dot_x $power_dot_y
shot 0.5
is $power_dot_x $power_dot_y 3b434e 30 || fail "power did not switch the plug-in off"
click $power_dot_x $power_dot_y
shot 0.5
is $power_dot_x $power_dot_y f0a63c 40 || fail "power did not switch the plug-in back on"

# The chain strip (at 24,452, six tiles 177 wide with 14-unit gaps): a click on a tile opens its
# section, which outlines the tile in its colour; the tile left open before goes dark again.
tile_x=(24 215 406 597 788 979)
strip_y=452
for section in 0 1 2 3 4 5; do
    click $((tile_x[section] + 40)) $((strip_y + 20))
    shot
    isnt "${tile_x[section]}" $((strip_y + 29)) 0a0c0f 40 || fail "section $section did not open from the strip"
    for other in 0 1 2 3 4 5; do
        [ "$other" -eq "$section" ] && continue
        is "${tile_x[other]}" $((strip_y + 29)) 0a0c0f 12 > /dev/null || fail "section $other still marked open after $section"
    done
done

# A drag on the FX cell (its bar from x 987.5 to 1147.5 at y 497 to 501) takes the mix from 100 %
# down to 50 %: the bar's right half empties, and the drag opens nothing.
click $((tile_x[0] + 40)) $((strip_y + 20))
bar_y=$((strip_y + 46)); bar_right=1140
shot
isnt $bar_right $bar_y 0a0c0f 12 || fail "the FX bar is not full at the start"
xdotool mousemove $((left + 1060)) $((top + strip_y + 20)) mousedown 1
for step in $(seq 1 11); do
    xdotool mousemove $((left + 1060 - 10 * step)) $((top + strip_y + 20))
    sleep 0.03
done
xdotool mouseup 1
shot 0.5
is $bar_right $bar_y 0a0c0f 12 || fail "the FX bar did not follow the drag"
isnt 1060 $bar_y 0a0c0f 12 || fail "the FX bar emptied further than the drag"
is "${tile_x[5]}" $((strip_y + 29)) 0a0c0f 12 > /dev/null || fail "the drag opened the FX section"

kill -0 "$pid" 2>/dev/null || fail "the Standalone died during the clicks"
echo "standalone under Xvfb: window, help menu, A/B, power, sections and a strip drag all fine"
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

# ---- LISTEN in the real window ------------------------------------------------------------------
here=$(dirname "$(realpath "$0")")
state_tool="python3 $here/standalone_state.py"
# The real JACK library from here on, and no client starting a server of its own.
LD_LIBRARY_PATH=${LD_LIBRARY_PATH#"$work/nojack"}
export LD_LIBRARY_PATH=${LD_LIBRARY_PATH#:}
export JACK_NO_START_SERVER=1
# One fixed name: a server of that name that died before ending cleanly gives its slot back.
export JACK_DEFAULT_SERVER=velto-xvfb-listen
jackd -r -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 1 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || { cat "$work/jackd.log"; fail "no JACK server"; }

# A spoken phrase, repeated past the nine seconds of the pass, at the server's rate.
espeak-ng -w "$work/spoken.wav" "Every morning I sing a few scales, then I record the verse and the chorus twice." \
    || fail "espeak-ng could not speak"
sox "$work/spoken.wav" -r 48000 -c 2 "$work/phrase.wav" repeat 3

# start_app: a fresh start from the settings in $HOME, with the input unmuted; sets win, left, top.
start_app() {
    "$app" > "$work/app.log" 2>&1 &
    pid=$!
    win=""
    for _ in $(seq 1 150); do
        win=$(xdotool search --onlyvisible --name '^Velto$' 2>/dev/null | head -n 1 || true)
        [ -n "$win" ] && jack_lsp 2>/dev/null | grep -q '^Velto:in_2$' && break
        kill -0 "$pid" 2>/dev/null || { cat "$work/app.log"; fail "the Standalone exited"; }
        sleep 0.1
    done
    [ -n "$win" ] || fail "no Velto window on JACK within 15 s"
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # With the input unmuted there is no notice above the editor.
    left=$((X + border)); top=$((Y + border + title))
    [ "$HEIGHT" -eq $((766 + 2 * border + title)) ] || fail "window height $HEIGHT: is the input still muted?"
}
# play: the phrase into the Standalone's inputs.
play() {
    jack-play "$work/phrase.wav" > "$work/play.log" 2>&1 &
    player=$!
    local client=""
    for _ in $(seq 1 50); do
        client=$(jack_lsp 2>/dev/null | grep -o "^jack-play-[0-9]*" | head -n 1 || true)
        [ -n "$client" ] && break
        sleep 0.1
    done
    [ -n "$client" ] || fail "jack-play did not start"
    jack_connect "$client:out_1" Velto:in_1 && jack_connect "$client:out_2" Velto:in_2 || fail "could not connect the player"
}
# close_app: the window's own close button, so that the Standalone saves its state.
close_app() {
    xdotool mousemove $((X + WIDTH - border - 12)) $((Y + border + 13)) click 1
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "the Standalone did not close"
    wait "$pid" 2>/dev/null || true
    pid=""
    [ -n "${player:-}" ] && { kill "$player" 2>/dev/null || true; wait "$player" 2>/dev/null || true; player=""; }
}

export HOME=$work/listen-home
mkdir -p "$HOME/.config"
cat > "$HOME/.config/Velto.settings" << 'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
SETTINGS
start_app
play
# A pixel of the LISTEN pill away from its label: its fill shows the pass's progress and outcome.
pill_x=$((148 + 30)); pill_y=82
shot 0.5
is $pill_x $pill_y 0f1216 12 || fail "the LISTEN pill is not idle at start"
click $((148 + 60)) $((74 + 18))
shot 2.0
is $pill_x $pill_y 523e21 16 || fail "the pass is not filling the pill two seconds after the click"
# Nine seconds of listening, the analysis, the glides and the glow.
# The glow fills the whole pill (two points 80 apart: the analysing sweep is 60 wide).
adapted=""
for _ in $(seq 1 40); do
    shot 0.5
    is $pill_x $pill_y 322a1c 14 > /dev/null && is $((pill_x + 80)) $pill_y 322a1c 14 > /dev/null && { adapted=yes; break; }
done
[ -n "$adapted" ] || fail "the pill never showed the adapted glow"
close_app
$state_tool show "$HOME/.config/Velto.settings" > "$work/state.xml" || fail "no saved state"
grep -q 'profileValid="1"' "$work/state.xml" || fail "the saved state holds no voice profile"
for id in hpf_freq gate_thresh ds_freq lev_amount; do
    grep -q "<Param id=\"$id\" baseline=" "$work/state.xml" || fail "the saved state holds no adapted $id"
done
echo "standalone under Xvfb: LISTEN heard the phrase through JACK and adapted the chain; the saved state holds it"

# MATCH with a reference, restored from the saved state, and the voice running: the README picture.
cp "$work/spoken.wav" "$work/reference vocal.wav"
$state_tool match "$HOME/.config/Velto.settings" "$work/reference vocal.wav" || fail "could not write the MATCH state"
start_app
play
shot 3.0
kill -0 "$pid" 2>/dev/null || fail "the Standalone died in MATCH"
[ -n "$keep" ] && convert "$work/editor.ppm" "$keep"
close_app

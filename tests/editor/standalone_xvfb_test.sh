#!/usr/bin/env bash
# The Standalone in a real X window (Xvfb, no window manager, no audio device): waits for its
# window, checks its size, takes screenshots and clicks through xdotool: the help menu opens, B
# takes over from A, and the power button bypasses the plug-in (the editor mirrors the bypass
# parameter back into the button, so a dot that stays dim shows the parameter moved); each
# section opens from the chain strip, and a drag on a strip cell moves its amount.
#   standalone_xvfb_test.sh STANDALONE_BINARY [SCREENSHOT.png]
# Runs itself under xvfb-run when no display is set.
set -euo pipefail
app=$(realpath "$1")
keep=${2:-}

if [ -z "${VELTO_XVFB_INNER:-}" ]; then
    # A screen large enough that the editor opens at its design size (1180 x 766).
    exec env VELTO_XVFB_INNER=1 xvfb-run -a -s "-screen 0 2048x1536x24" bash "$0" "$@"
fi

work=$(mktemp -d)
# A fresh home: no saved audio device, window position or preferences.
export HOME=$work/home
mkdir -p "$HOME"
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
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

#!/usr/bin/env bash
# The Standalone where no display can be reached: a clear message and a non-zero exit, not a
# crash; and on a (virtual) display, its window.
#   standalone_test.sh PATH/TO/Standalone/Velto
set -uo pipefail
app=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A display that does not exist, and none set at all (where the framework would try :0 itself,
# which holds no server in CI; on a desk with one the window would open, so that case is only
# checked where :0 is absent).
cases=("DISPLAY=:97")
[ -e /tmp/.X11-unix/X0 ] || cases+=("-u DISPLAY")
for c in "${cases[@]}"; do
    out=$(env $c HOME="$home" timeout 60 "$app" 2>&1)
    status=$?
    case $status in
        0) fail "$c: exit 0 without a display" ;;
        124) fail "$c: still running after 60 s" ;;
        13[0-9]|14[0-9]) fail "$c: killed by a signal (exit $status): $out" ;;
    esac
    grep -q "no X display" <<< "$out" || fail "$c: no clear message: $out"
done

# On a display the window opens, titled with the plug-in's name, and the application keeps running.
cat > "$home/window.sh" <<'SCRIPT'
#!/usr/bin/env bash
"$1" > "$HOME/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Velto"' && break
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
xwininfo -root -tree 2>/dev/null | grep -q '"Velto"' && shown=1 || shown=0
kill -0 "$app" 2>/dev/null && running=1 || running=0
kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
echo "shown=$shown running=$running"
SCRIPT
out=$(HOME="$home" xvfb-run -a -s "-screen 0 1280x900x24" bash "$home/window.sh" "$app" 2>&1)
grep -q "shown=1 running=1" <<< "$out" || fail "no window on a virtual display: $out $(cat "$home/app.log" 2>/dev/null)"

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

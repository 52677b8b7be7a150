#!/usr/bin/env bash
# scripts/setup.sh when another package manager holds the lock: it waits and goes on once the lock
# is free, and gives up with a clear message when it stays held. apt-get, dpkg-query and sudo are
# stand-ins here, so nothing is installed and nothing waits on the clock.
set -uo pipefail
setup=$(cd "$(dirname "$0")/../../scripts" && pwd)/setup.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
# Every package is missing; apt-get is locked for the first $LOCKED_CALLS calls.
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
n=$(cat "$CALLS" 2>/dev/null || echo 0); n=$((n + 1)); echo "$n" > "$CALLS"
echo "apt-get $*" >> "$CALLS.log"
if [ "$n" -le "$LOCKED_CALLS" ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
fi
exit 0
STUB
chmod +x "$work/bin/"*

run_setup() { PATH="$work/bin:$PATH" CALLS="$work/calls" SETUP_LOCK_POLL=0 bash "$setup" 2>&1; }

# Held for three calls, then free: setup goes on and installs.
rm -f "$work/calls" "$work/calls.log"
if out=$(LOCKED_CALLS=3 SETUP_LOCK_WAIT=600 run_setup); then
    grep -q "waiting up to 600 s" <<< "$out" || fail "no word of waiting: $out"
    grep -q "apt-get install" "$work/calls.log" || fail "nothing installed after the lock was freed"
else
    fail "setup failed although the lock was freed: $out"
fi

# Held for good: setup stops with a message that says so.
rm -f "$work/calls" "$work/calls.log"
if out=$(LOCKED_CALLS=1000 SETUP_LOCK_WAIT=0 run_setup); then
    fail "setup succeeded with the lock held"
else
    grep -q "still holds the package lock" <<< "$out" || fail "no clear message: $out"
    ! grep -q "apt-get install" "$work/calls.log" || fail "install ran with the lock held"
fi

# Another apt failure is not waited on.
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "E: Unable to locate package nothing-like-it" >&2
exit 100
STUB
if out=$(SETUP_LOCK_WAIT=600 run_setup); then
    fail "setup succeeded after apt-get failed"
else
    ! grep -q "waiting" <<< "$out" || fail "waited on a failure that is not the lock: $out"
fi

[ "$failures" -eq 0 ] && echo "PASS" || { echo "$failures failed"; exit 1; }

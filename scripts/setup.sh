#!/usr/bin/env bash
# Idempotent set-up of a fresh Debian 12 machine (run as root, or with sudo available).
# Installs exactly what the build, the tests, the host harness and the demo need, and is quick
# when everything is already there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive   # jackd2 asks a debconf question otherwise

packages=(
    # build
    g++ cmake ninja-build ccache pkg-config
    juce-modules-source libjack-jackd2-dev
    # reference files: a reader made for untrusted audio (WAV, AIFF, MP3 through mpg123)
    libsndfile1-dev
    # tests and benchmark
    libgtest-dev libbenchmark-dev
    # demo, fixtures and the external LV2 host
    espeak-ng sox lame python3 jackd2 jalv jack-tools lilv-utils
    # a minimal LV2 host of our own that reads the plug-in's notify port
    liblilv-dev
    # the plug-ins in a real DAW: Ardour's headless session tool and VST3 scanner
    ardour
    # the Standalone in a real X window: virtual display, clicks, screenshots
    xvfb xauth xdotool x11-utils imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all ${#packages[@]} packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# On a fresh machine an automatic update often holds the package lock for a while after boot:
# wait for it (up to SETUP_LOCK_WAIT seconds, checking every SETUP_LOCK_POLL), then give up clearly.
lock_wait=${SETUP_LOCK_WAIT:-300}
lock_poll=${SETUP_LOCK_POLL:-5}
apt_get() {
    local log status deadline=$((SECONDS + lock_wait)) told=0
    log=$(mktemp)
    while :; do
        status=0
        $SUDO apt-get "$@" 2>&1 | tee "$log" || status=$?
        if [ "$status" -eq 0 ] || ! grep -qE "Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock" "$log"; then
            rm -f "$log"
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            rm -f "$log"
            echo "setup: another package manager (apt, dpkg or an automatic update) still holds the package lock" \
                 "after ${lock_wait} s; let it finish, then run scripts/setup.sh again" >&2
            return 1
        fi
        if [ "$told" -eq 0 ]; then
            echo "setup: another package manager holds the package lock; waiting up to ${lock_wait} s for it" >&2
            told=1
        fi
        sleep "$lock_poll"
    done
}

echo "setup: installing ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"

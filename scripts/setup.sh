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
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

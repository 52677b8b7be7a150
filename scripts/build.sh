#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}: everything (plug-in formats, tests, tools), or
# only the targets named, e.g. `build.sh VeltoRender`.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" ${CMAKE_ARGS:-} > "$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"

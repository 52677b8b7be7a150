# Sourced by the sanitizer passes: configures and builds only the unit-test binary, with the
# given CMake option (VELTO_ASAN, VELTO_TSAN) on, into a folder of its own, and sets `build` to it.
#   sanitizer_build FOLDER OPTION
sanitizer_build() {
    build=$1
    mkdir -p "$build"
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-D$2=ON" -DVELTO_BUILD_TESTS=ON \
        > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
    cmake --build "$build" -j"$(nproc)" --target VeltoTests
}

#!/usr/bin/env bash
# Installs, builds and runs every test. CTest's summary is the last thing printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
# In CI the main tree is a plain Release build: -O3 brings warnings of its own, and warnings are errors.
if [ "${CI:-}" = "true" ] && [ -z "${VT_CMAKE_ARGS:-}" ]; then export VT_CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release"; fi
bash "$root/scripts/build.sh"
[ -f "$root/scripts/fuzz.sh" ] && bash "$root/scripts/fuzz.sh"

# In CI (or on request) a second tree with address and undefined-behaviour sanitizers runs the unit and
# integration tests; render and e2e are left to the normal tree, and so is anything labelled slow.
if [ "${CI:-}" = "true" ] || [ "${VT_SANITIZE_RUN:-}" = "1" ]; then
    asan=${VT_ASAN_BUILD_DIR:-$root/build-asan}
    cmake -S "$root" -B "$asan" -G Ninja -DVT_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$asan"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$asan" --output-on-failure -j "$(nproc)" --timeout 300 -L '^(unit|integration)$' -LE slow
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300

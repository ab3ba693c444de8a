#!/usr/bin/env bash
# Installs, builds and runs every test. CTest's summary is the last thing printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
[ -f "$root/scripts/fuzz.sh" ] && bash "$root/scripts/fuzz.sh"
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300

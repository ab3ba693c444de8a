#!/usr/bin/env bash
# Installs the packages, then configures and builds everything into build/ (or $VT_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja ${VT_CMAKE_ARGS:-}
cmake --build "$build"

#!/usr/bin/env bash
# Installs, builds and starts the game with its embedded local server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
exec "${VT_BUILD_DIR:-$root/build}/vortane" "$@"

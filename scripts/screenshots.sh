#!/usr/bin/env bash
# Remakes the README's screenshots in docs/screenshots/ (or the folder given): the title menu, an Offline
# match and a Live match of two players. The games draw with their own renderer through SDL's offscreen
# driver, so no display is needed; the Live match runs against a vortane-server on this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VT_BUILD_DIR:-$root/build}
out=$(mkdir -p "${1:-$root/docs/screenshots}" && cd "${1:-$root/docs/screenshots}" && pwd)
bash "$root/scripts/build.sh"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

# A run that fails says so and shows its output.
run() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "screenshots: $* failed:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}

# The title menu and an Offline match, with the game's embedded server.
run "$work/offline.log" "$build/vortane" --data-dir "$work/offline" --lang English --script \
  "guest;wait 3;shot $out/title_menu.png;mode offline;play;tutorial;autopilot;land;wait 7;shot $out/offline_match.png;quit"

# A Live match of two players: a server, a headless player and the player whose screen is shot. The other
# player says hello in the chat; the shot is taken from the satellite view once it shows.
"$build/vortane-server" --db "$work/server.db" --http 127.0.0.1:0 --udp 0 >"$work/server.log" 2>&1 &
pids+=($!)
http="" relay=""
for _ in $(seq 1 300); do
  http=$(sed -n 's/^vortane-server: backend on \(http[^ ]*\).*/\1/p' "$work/server.log" | head -n 1)
  relay=$(sed -n 's/^vortane-server: relay on udp:\/\/.*:\([0-9]*\).*/\1/p' "$work/server.log" | head -n 1)
  [ -n "$http" ] && [ -n "$relay" ] && break
  sleep 0.1
done
if [ -z "$http" ] || [ -z "$relay" ]; then
  echo "screenshots: the server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
server=(--server "$http" --relay-port "$relay" --lang English)
"$build/vortane" --headless "${server[@]}" --data-dir "$work/other" --script \
  "guest;mode live;play;players 2;tutorial;wait 3;chat Hello from the other storm!;autopilot;wait 40;quit" >"$work/other.log" 2>&1 &
pids+=($!)
run "$work/live.log" "$build/vortane" "${server[@]}" --data-dir "$work/live" --script \
  "guest;mode live;play;players 2;tutorial;autopilot;press /MainCanvas/Button_skill_satcam;heard Hello from the other storm;wait 1;shot $out/live_match.png;quit"
echo "screenshots: wrote title_menu.png, offline_match.png and live_match.png into $out"

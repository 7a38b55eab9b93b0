#!/usr/bin/env bash
# Starts the configurator from the build folder (a portable installation),
# with the simulated converter offered as the port "converter-sim" in the
# update dialog. Without a display it runs the update road headless instead.
set -euo pipefail
# From any folder: BUILD_DIR is taken relative to the caller's folder, the
# sample projects from the source tree this script lies in.
root="$(cd "$(dirname "$0")/.." && pwd)"
build=${1:-$root/build}
bin="$(cd "$build/bin" && pwd)"

display_reachable() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

# The sample projects and, on a first start, 127.0.0.1 as the last device
# address; a user's own projects and settings are never touched.
"$root/scripts/prepare-workspace.sh" "$bin"

sim_pid=""
stop_sim() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; sim_pid=""; }
trap stop_sim EXIT

start_sim() {
  local log="$bin/PORTS/converter-sim.log"
  "$bin/converter-sim" --link "$bin/PORTS/converter-sim" "$@" >"$log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -e "$bin/PORTS/converter-sim" ] && return 0
    sleep 0.1
  done
  echo "converter-sim did not start:"; cat "$log"; exit 1
}

if display_reachable; then
  start_sim --baud 115200
  echo "Simulated converter running: pick the port 'converter-sim' in the update dialog."
  "$bin/Sintaro"
  exit 0
fi

echo "No display reachable: running the update road headless ('xvfb-run make run' opens the windows)."
cli="$bin/sintaro-cli"
line="$bin/PROJECTS/Sample Line"
ethernet="$bin/PROJECTS/Sample Ethernet"
for project in "$line" "$ethernet"; do
  echo "== $(basename "$project")"
  "$cli" check "$project" && echo "check: passed"
  "$cli" compile "$project"
done
echo "== GSD file"
"$cli" gsd "$line" --output "$line/Sample Line.gsd"
echo "== Firmware and image into converter-sim"
start_sim --dump "$bin/PORTS/converter-sim-memory.bin"
status=0
"$bin/Ser_40920_Update" "$bin/PORTS/converter-sim" FW FR PW PR "$bin/MASTER/sim40920.sim" "$line/bin/" --batch || status=$?
stop_sim
echo "Device memory after the update: $bin/PORTS/converter-sim-memory.bin"
exit $status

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

sim_pids=()
stop_sims() {
  local pid
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  sim_pids=()
}
trap stop_sims EXIT

# start_sim NAME [OPTIONS...]: a simulated converter linked as PORTS/NAME.
start_sim() {
  local name=$1
  shift
  local log="$bin/PORTS/$name.log"
  "$bin/converter-sim" --link "$bin/PORTS/$name" "$@" >"$log" 2>&1 &
  sim_pids+=($!)
  for _ in $(seq 50); do
    [ -e "$bin/PORTS/$name" ] && return 0
    sleep 0.1
  done
  echo "converter-sim did not start:"; cat "$log"; exit 1
}

if display_reachable; then
  start_sim converter-sim --baud 115200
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
echo "== Firmware and image into two simulated converters at once"
start_sim converter-sim --dump "$bin/PORTS/converter-sim-memory.bin"
start_sim converter-sim-2 --dump "$bin/PORTS/converter-sim-2-memory.bin"
status=0
"$bin/Ser_40920_Update" --ports "$bin/PORTS/converter-sim,$bin/PORTS/converter-sim-2" FW FR PW PR \
  "$bin/MASTER/sim40920.sim" "$line/bin/" --batch --report "$bin/PORTS/update-report.json" || status=$?
stop_sims
echo "Report: $bin/PORTS/update-report.json"
echo "Device memory after the update: $bin/PORTS/converter-sim-memory.bin, $bin/PORTS/converter-sim-2-memory.bin"
exit $status

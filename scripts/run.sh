#!/usr/bin/env bash
# Starts the configurator from the build folder (a portable installation),
# with the simulated converter offered as the port "converter-sim" in the
# update dialog, and simulated Modbus slaves that answer the sample projects'
# rules offered as the port "modbus-slaves" beside Try in the rule editor.
# Without a display it runs the update road and a trial of the rules
# headless instead.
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
  # A child ended by the signal (socat says so in its status) is no failure.
  for pid in "${sim_pids[@]}"; do
    kill "$pid" 2>/dev/null && { wait "$pid" 2>/dev/null || true; }
  done
  sim_pids=()
}
slaves_dir=""
stop_all() {
  stop_sims
  if [ -n "$slaves_dir" ]; then
    rm -rf "$slaves_dir"
    rm -f "$bin/PORTS/modbus-slaves"
  fi
}
trap stop_all EXIT
trap 'exit 130' INT TERM HUP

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

# Simulated Modbus slaves for the sample projects' rules: a joined pair of
# pseudo-terminals, Debian's pymodbus serial server on one end (Debian's
# Python packages belong to /usr/bin/python3), the other end linked as
# PORTS/modbus-slaves. Both samples drive their line at 115200 baud, RTU, no
# parity, one stop bit. False (with the reason) when they cannot start.
slaves_port="$bin/PORTS/modbus-slaves"
start_slaves() {
  if ! command -v socat >/dev/null || ! /usr/bin/python3 -c 'import pymodbus' 2>/dev/null; then
    echo "No simulated Modbus slaves: socat and python3-pymodbus are needed (scripts/install-deps.sh)."
    return 1
  fi
  slaves_dir=$(mktemp -d)
  socat "pty,raw,echo=0,link=$slaves_dir/slaves" "pty,raw,echo=0,link=$slaves_port" 2>"$slaves_dir/socat.log" &
  sim_pids+=($!)
  for _ in $(seq 50); do
    [ -e "$slaves_dir/slaves" ] && [ -e "$slaves_port" ] && break
    sleep 0.1
  done
  /usr/bin/python3 "$root/tools/modbus_slave_sim/modbus_slave_sim.py" --port "$slaves_dir/slaves" \
    --data "$root/tools/modbus_slave_sim/sample_slaves.json" --framing rtu --baud 115200 \
    --log "$bin/PORTS/modbus-slaves-requests.log" --ready >"$slaves_dir/slaves.log" 2>&1 &
  sim_pids+=($!)
  for _ in $(seq 150); do
    grep -q ready "$slaves_dir/slaves.log" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "The simulated Modbus slaves did not start:"; cat "$slaves_dir/slaves.log" "$slaves_dir/socat.log"
  return 1
}

if display_reachable; then
  start_sim converter-sim --baud 115200
  echo "Simulated converter running: pick the port 'converter-sim' in the update dialog."
  if start_slaves; then
    echo "Simulated Modbus slaves running: pick the port 'modbus-slaves' beside Try in the rule editor."
  fi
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
echo "== The rules of Sample Line tried on simulated Modbus slaves (reading only)"
if start_slaves; then
  echo "sintaro-cli trial \"$line\" --port $slaves_port"
  "$cli" trial "$line" --port "$slaves_port" || { trial_status=$?; [ $status -ne 0 ] || status=$trial_status; }
  stop_sims
fi
exit $status

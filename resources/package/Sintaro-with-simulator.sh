#!/bin/sh
# Starts converter-sim, the simulated converter, and the configurator
# beside it: the update dialog then lists "converter-sim" as a port, and an
# update writes the sample firmware from MASTER into the simulator.
# The simulator ends when the configurator ends.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/PORTS"
"$here/converter-sim" --link "$here/PORTS/converter-sim" --baud 115200 >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -e "$here/PORTS/converter-sim" ] && [ $i -lt 50 ]; do
  sleep 0.1
  i=$((i + 1))
done
"$here/Sintaro" "$@"

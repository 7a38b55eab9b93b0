#!/usr/bin/env bash
# Starts the configurator from the build folder (a portable installation).
set -euo pipefail
build=${1:-build}
bin="$build/bin"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display reachable: set DISPLAY (or run 'xvfb-run make run'); 'make test' runs everything headless."
  exit 0
fi
exec "$bin/Sintaro"

#!/usr/bin/env bash
# Starts the configurator from the build folder (a portable installation).
set -euo pipefail
build=${1:-build}
bin="$build/bin"

display_reachable() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

if ! display_reachable; then
  echo "No display reachable: run 'xvfb-run make run' to use a virtual one, or 'make test' for everything headless."
  exit 0
fi
exec "$bin/Sintaro"

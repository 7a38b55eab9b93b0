#!/usr/bin/env bash
# Saves a PNG of every window of the tool set into docs/screenshots/, drawn
# by the real window classes over sample projects in a temporary portable
# folder, on a virtual display (Xvfb), or on Qt's offscreen platform when
# Xvfb is missing or --offscreen is given.
#   scripts/screenshots.sh [--offscreen] [BUILD_DIR]   (default: build-screenshots)
# Environment: JOBS (parallel build jobs, default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

platform=xvfb
if [ "${1:-}" = "--offscreen" ]; then
  platform=offscreen
  shift
fi
build=${1:-build-screenshots}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
out=docs/screenshots
if [ "$platform" = xvfb ] && ! command -v xvfb-run >/dev/null 2>&1; then
  echo "xvfb-run not found: using the offscreen platform"
  platform=offscreen
fi

cmake -S . -B "$build" -G Ninja -DSINTARO_SCREENSHOTS=ON >/dev/null
cmake --build "$build" -j "$jobs" --target sintaro-screenshots

# A private runtime folder, so that nothing of the caller's session is used.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/sintaro-screenshots.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"

mkdir -p "$out"
rm -f "$out"/*.png
helper=("$build/bin/sintaro-screenshots" "$out")
if [ "$platform" = xvfb ]; then
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "${helper[@]}"
else
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen "${helper[@]}"
fi
echo "Screenshots in $out/"

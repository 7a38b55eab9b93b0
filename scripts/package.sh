#!/usr/bin/env bash
# Builds the tool set in Release and packs the portable folder into a
# .tar.gz with CPack; prints the archive's path as its last line.
#   scripts/package.sh [BUILD_DIR]     (default: build-release)
# Environment: JOBS (parallel build jobs, default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target Sintaro Ser_40920_Update sintaro-cli converter-sim Ethernet_Update
rm -f "$build"/package/*.tar.gz
(cd "$build" && cpack -G TGZ >/dev/null)
archive=$(ls "$build"/package/*.tar.gz)
echo "$(cd "$(dirname "$archive")" && pwd)/$(basename "$archive")"

#!/usr/bin/env bash
# Installs what the build, the tests and `make run` need on Debian 12,
# and only what is missing. Prints one line when it installs anything.
set -euo pipefail

# qt6-translations-l10n: Qt's own texts (standard buttons of message boxes,
# the file dialog) in the languages the configurator ships.
packages=(g++ cmake ninja-build make qt6-base-dev qt6-serialport-dev qt6-translations-l10n
          xvfb xauth x11-utils fonts-dejavu-core iproute2 python3
          qt6-serialbus-dev)
# The simulated Modbus slaves of the tests and `make run`: Debian's pymodbus
# serial server (its serial transport is only a Recommends of the package)
# on one end of a socat pair of pseudo-terminals.
packages+=(python3-pymodbus python3-serial python3-serial-asyncio socat)
if [ "${SINTARO_WITH_FUZZ:-0}" = 1 ]; then
  packages+=(clang libclang-rt-14-dev)
fi
# `make screenshots` renders the project report with a headless browser and
# draws the printed pages with pdftoppm.
if [ "${SINTARO_WITH_SCREENSHOTS:-0}" = 1 ]; then
  packages+=(chromium poppler-utils)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "error: packages missing (${missing[*]}) and not running as root; install them with apt-get" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  echo "error: apt-get could not install: ${missing[*]}" >&2
  exit 1
fi
rm -f "$log"

#!/bin/sh
# Installs the udev rule for USB serial adapters (70-sintaro-serial.rules,
# beside this script) into /etc/udev/rules.d, so that the user at the desktop
# may open the adapter's port and ModemManager leaves it alone; then reloads
# udev. Needs root: it asks through sudo when not run as root.
# `--remove` takes the rule out again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
name=70-sintaro-serial.rules
target=/etc/udev/rules.d/$name

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo -- "$@"; fi
}

reload() {
  if command -v udevadm >/dev/null 2>&1; then
    as_root udevadm control --reload-rules
    as_root udevadm trigger --subsystem-match=tty --action=change
  fi
}

if [ "${1:-}" = "--remove" ]; then
  as_root rm -f "$target"
  reload
  echo "Removed $target"
  exit 0
fi

if [ ! -s "$here/$name" ]; then
  echo "install-udev-rule.sh: $here/$name is missing" >&2
  exit 1
fi
as_root install -m 644 "$here/$name" "$target"
reload
echo "Installed $target; unplug the adapter and plug it in again."

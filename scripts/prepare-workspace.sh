#!/usr/bin/env bash
# Prepares the portable folder of a build for a first look (used by
# `make run`): the sample projects in PROJECTS, and, on a first start, the
# loopback address 127.0.0.1 as the last device address, so that the
# Ethernet road of "Sample Ethernet" can be tried without a device.
# A user's own projects and settings are never touched.
#   scripts/prepare-workspace.sh BIN_DIR
set -euo pipefail
bin=$(cd "${1:?usage: $0 BIN_DIR}" && pwd)
cd "$(dirname "$0")/.."

mkdir -p "$bin/PROJECTS" "$bin/PORTS"
for sample in resources/sample_projects/*/; do
  name=$(basename "$sample")
  if [ ! -e "$bin/PROJECTS/$name" ]; then
    mkdir -p "$bin/PROJECTS/$name/bin"
    cp "$sample"*.xml "$bin/PROJECTS/$name/"
  fi
done

if [ ! -e "$bin/Sintaro.xml" ]; then
  printf '%s' '<Conf_Settings><lastipadd><ipaddress>127.0.0.1</ipaddress></lastipadd></Conf_Settings>' \
    >"$bin/Sintaro.xml"
fi

#!/usr/bin/env bash
# Packs the built tool set with CPack, unpacks the archive into a clean
# temporary folder and runs it from there, with a bare environment:
#   - the folder holds what a user needs (programs, LANGUAGE, MASTER with the
#     labelled sample firmware under both names, README, desktop entry, icon),
#     and nothing in it points back into the build folder;
#   - sintaro-cli --version answers;
#   - Sintaro starts (offscreen) and makes its workspace folders beside itself;
#   - Ser_40920_Update --batch writes the sample firmware and a compiled
#     project into the unpacked converter-sim, and both read back the same;
#   - Ser_40920_Update with a window loads its window module from beside it;
#   - install-desktop-entry.sh writes a desktop entry pointing at the folder.
# usage: package_test.sh BUILD_DIR [CPACK]
set -euo pipefail

build=$(cd "$1" && pwd)
cpack=${2:-cpack}

work=$(mktemp -d "${TMPDIR:-/tmp}/sintaro-package-test.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
check() { # check "what" command...
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# A bare environment: no library path, no settings from the caller.
clean_env=(env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8
           QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$work/runtime}")
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"

# --- Pack.
if ! (cd "$work" && "$cpack" -G TGZ --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
archive=$(ls "$work"/out/*.tar.gz)
pass "cpack made $(basename "$archive")"

# --- Unpack into a clean folder.
mkdir "$work/clean"
tar -xzf "$archive" -C "$work/clean"
top=$(ls "$work/clean")
check "one top folder named like the archive" test "$top" = "$(basename "$archive" .tar.gz)"
pkg="$work/clean/$top"

for program in Sintaro Ser_40920_Update sintaro-cli converter-sim Ethernet_Update \
               install-desktop-entry.sh Sintaro-with-simulator.sh install-udev-rule.sh; do
  check "$program is an executable at the top" test -x "$pkg/$program"
done
for file in README.md Sintaro.desktop sintaro.png 70-sintaro-serial.rules LANGUAGE/English.lng LANGUAGE/Italiano.lng \
            LANGUAGE/Deutsch.lng LANGUAGE/English.bmp LANGUAGE/DefaultFlag.bmp MASTER/README.txt; do
  check "$file is there" test -s "$pkg/$file"
done
check "Ethernet_Update's window module is beside it" test -s "$pkg/Ethernet_Update_Window.so"
check "Ser_40920_Update's window module is beside it" test -s "$pkg/Ser_40920_Update_Window.so"
banner="SAMPLE FIRMWARE FOR converter-sim - NOT FOR REAL DEVICES"
for firmware in sim40920.sim Sim40920K.sim; do
  check "MASTER/$firmware begins with the sample banner" test "$(head -n 1 "$pkg/MASTER/$firmware")" = "$banner"
  check "MASTER/$firmware is whole 128-byte blocks" test $(( $(stat -c %s "$pkg/MASTER/$firmware") % 128 )) -eq 0
done
check "no PROJECTS or settings shipped" test ! -e "$pkg/PROJECTS" -a ! -e "$pkg/Sintaro.xml"

no_build_path() {
  ! grep -rlF "$build" "$pkg" >/dev/null
}
check "nothing in the folder names the build folder" no_build_path
libraries_found() {
  local p
  for p in Sintaro Ser_40920_Update Ser_40920_Update_Window.so sintaro-cli converter-sim Ethernet_Update \
           Ethernet_Update_Window.so; do
    if "${clean_env[@]}" ldd "$pkg/$p" | grep -q 'not found'; then
      "${clean_env[@]}" ldd "$pkg/$p" | grep 'not found'
      return 1
    fi
  done
}
check "every program finds its libraries on the system" libraries_found

# Run everything from elsewhere, so that nothing depends on the current folder.
cd "$work/home"

# --- sintaro-cli.
version=$("${clean_env[@]}" "$pkg/sintaro-cli" --version)
check "sintaro-cli --version" test "$version" = "sintaro-cli 2.110"

# --- Sintaro starts and makes its workspace beside itself.
"${clean_env[@]}" "$pkg/Sintaro" >"$work/sintaro.log" 2>&1 &
sintaro=$!
pids+=("$sintaro")
for _ in $(seq 1 100); do
  [ -d "$pkg/PROJECTS" ] && break
  sleep 0.1
done
sleep 1 # a moment to show its window and settle
sintaro_running() { kill -0 "$sintaro" 2>/dev/null; }
check "Sintaro is still running after start-up" sintaro_running
check "Sintaro made PROJECTS beside itself" test -d "$pkg/PROJECTS"
check "MASTER and LANGUAGE are still there" test -d "$pkg/MASTER" -a -d "$pkg/LANGUAGE"
kill "$sintaro" 2>/dev/null || true
wait "$sintaro" 2>/dev/null || true
pids=()
if [ -s "$work/sintaro.log" ]; then
  echo "Sintaro printed:"
  sed 's/^/  /' "$work/sintaro.log"
fi

# --- Ser_40920_Update --batch against the unpacked converter-sim.
# A project of the hardware without Ethernet: the sample that the source
# tree ships (an empty folder is not a project).
mkdir -p "$pkg/PORTS" "$pkg/PROJECTS/Demo"
cp -R "$(dirname "$0")/../../resources/sample_projects/Sample Line/." "$pkg/PROJECTS/Demo/"
compile_out=$("${clean_env[@]}" "$pkg/sintaro-cli" compile "$pkg/PROJECTS/Demo")
check "sintaro-cli compile writes bank.bin" test -s "$pkg/PROJECTS/Demo/bin/bank.bin"

"${clean_env[@]}" "$pkg/converter-sim" --link "$pkg/PORTS/converter-sim" --dump "$work/memory.bin" \
  >"$work/sim.log" 2>&1 &
sim=$!
pids+=("$sim")
for _ in $(seq 1 50); do
  [ -e "$pkg/PORTS/converter-sim" ] && break
  sleep 0.1
done
check "converter-sim made its port link" test -e "$pkg/PORTS/converter-sim"

set +e
updater_out=$(cd "$pkg" && "${clean_env[@]}" "$pkg/Ser_40920_Update" "$pkg/PORTS/converter-sim" FW FR PW PR \
  "$pkg/MASTER/sim40920.sim" "$pkg/PROJECTS/Demo/bin/" --batch 2>&1)
updater_status=$?
set -e
expected="INIT: Waiting...
FIRMWARE: Waiting...
PROJECT: Waiting...
INIT: OK
FIRMWARE: Write in Progress...
FIRMWARE: Read in Progress...
FIRMWARE: OK
PROJECT: Write in Progress...
PROJECT: Read in Progress...
PROJECT: OK"
check "Ser_40920_Update --batch exits 0" test "$updater_status" -eq 0
if [ "$updater_out" = "$expected" ]; then
  pass "Ser_40920_Update --batch reports every step OK"
else
  fail "Ser_40920_Update --batch reports every step OK; it printed:"
  printf '%s\n' "$updater_out" | sed 's/^/  /'
fi

kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
pids=()
check "converter-sim removed its link when it ended" test ! -e "$pkg/PORTS/converter-sim"
# The simulator's memory: firmware area at 0x04000, configuration at 0x24000.
area_holds() { # area_holds FILE OFFSET
  local size
  size=$(stat -c %s "$1")
  cmp -s -n "$size" "$1" <(tail -c +$(( $2 + 1 )) "$work/memory.bin")
}
check "the simulator holds the sample firmware" area_holds "$pkg/MASTER/sim40920.sim" $((0x04000))
check "the simulator holds the compiled project" area_holds "$pkg/PROJECTS/Demo/bin/bank.bin" $((0x24000))

# --- The updater's window is loaded from beside it (offscreen); it waits
# with "Device Not Found" until it is closed.
"${clean_env[@]}" "$pkg/Ser_40920_Update" /dev/no-such-serial-port FW NO NO NO x y/ >"$work/window.log" 2>&1 &
window=$!
pids+=("$window")
window_loaded=false
for _ in $(seq 1 50); do
  if grep -q "Ser_40920_Update_Window.so" "/proc/$window/maps" 2>/dev/null; then
    window_loaded=true
    break
  fi
  sleep 0.1
done
check "Ser_40920_Update loads its window from beside it" $window_loaded
kill "$window" 2>/dev/null || true
wait "$window" 2>/dev/null || true
pids=()

# --- Ethernet_Update answers.
check "Ethernet_Update --help" "${clean_env[@]}" "$pkg/Ethernet_Update" --help >/dev/null

# --- The desktop entry.
"${clean_env[@]}" XDG_DATA_HOME="$work/data" "$pkg/install-desktop-entry.sh" >/dev/null
entry="$work/data/applications/sintaro.desktop"
check "install-desktop-entry.sh writes the entry" test -s "$entry"
check "the entry starts this folder's Sintaro" grep -qxF "Exec=\"$pkg/Sintaro\"" "$entry"
check "the entry shows this folder's icon" grep -qxF "Icon=$pkg/sintaro.png" "$entry"
if command -v desktop-file-validate >/dev/null 2>&1; then
  check "desktop-file-validate accepts the entry" desktop-file-validate "$entry"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "The package unpacks and runs."

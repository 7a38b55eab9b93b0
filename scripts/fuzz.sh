#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each one
# for SECONDS_PER_TARGET seconds (default 60) on its seed corpus. Fails
# as soon as a target finds a crash, a sanitizer report or a broken
# property; the input that did it is kept in build-fuzz/fuzz/findings/.
# Replay one: build-fuzz/fuzz/fuzz_NAME build-fuzz/fuzz/findings/NAME/crash-...
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME...]
# Environment: BUILD_DIR (default build-fuzz), JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME...]" >&2
  exit 2
fi
build=${BUILD_DIR:-build-fuzz}
jobs=${JOBS:-2}

SINTARO_WITH_FUZZ=1 scripts/install-deps.sh

# Line tables only: a finding is replayed and read by file and line, never
# stepped through from here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER=clang++ -DSINTARO_FUZZ=ON >/dev/null
cmake --build "$build" --target fuzz -j "$jobs"

fuzzdir="$build/fuzz"
findings="$fuzzdir/findings"
mkdir -p "$findings"

# A leak in Qt's own start-up is not ours to find; our code's leaks are.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen

failed=()
while read -r target max_len; do
  [ -n "$target" ] || continue
  name=${target#fuzz_}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF -e "$name" -e "$target"; then
    continue
  fi
  corpus="$fuzzdir/corpus/$name"
  mkdir -p "$corpus" "$findings/$name"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/$name/")
  [ "$max_len" != 0 ] && args+=(-max_len="$max_len")
  log="$findings/$name.log"
  echo "== $target: ${seconds}s"
  if "$fuzzdir/$target" "${args[@]}" "$corpus" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$log" | tail -2 | sed 's/^/   /'
  else
    echo "   FOUND A FAULT; log: $log"
    grep -E 'ERROR: |SUMMARY: |runtime error|fuzz property failed|Test unit written' "$log" | head -8 | sed 's/^/   /'
    failed+=("$name")
  fi
done <"$fuzzdir/targets.txt"

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing: no fault found"

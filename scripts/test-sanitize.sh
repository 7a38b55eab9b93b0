#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehavior-
# Sanitizer (g++) in build-asan and runs every test under them. Any report
# ends the test that made it with a failure.
#   scripts/test-sanitize.sh [ctest arguments...]
# Environment: BUILD_DIR (default build-asan), JOBS (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-asan}
jobs=${JOBS:-2}

scripts/install-deps.sh

# -O1 and line tables only: what AddressSanitizer recommends, and a third
# of the compile time of -O2 -g; reports still name file and line.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_COMPILER=g++ -DSINTARO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$jobs"

# halt_on_error: the first report fails the test. Leaks are looked for;
# the suppression file names only Qt's and the system's own allocations.
supp="$PWD/scripts/sanitizer"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp:${UBSAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"

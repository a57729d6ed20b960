#!/usr/bin/env bash
# Sets up, builds and runs every test. With --sanitize the whole suite is built
# and run again with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --tests

run_suite() {
  local build=$1; shift
  BUILD_DIR=$build "$root/scripts/build.sh" "$@"
  (cd "$build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
}

if [ "${1:-}" = "--sanitize" ]; then
  export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  BUILD_TYPE=Debug run_suite "$root/build-san" -DTAVREL_SANITIZE=ON
else
  run_suite "${BUILD_DIR:-$root/build}"
fi

#!/usr/bin/env bash
# Installs what is missing, builds everything in one clang tree with
# AddressSanitizer and UndefinedBehaviorSanitizer (scripts/tree.sh; the tree
# is DURNO_TEST_BUILD, default build-test), runs every test and then every
# fuzz target for a few seconds. Non-zero on any failure. Ends with the wall
# time of each phase.
set -euo pipefail
cd "$(dirname "$0")/.."

phases=()
phase_start=$SECONDS
# phase NAME: the phase that just ended.
phase() {
  phases+=("$(printf '%-10s %4d s' "$1" $((SECONDS - phase_start)))")
  phase_start=$SECONDS
}
report() {
  local status=$?
  echo "== wall time per phase =="
  printf '  %s\n' "${phases[@]}"
  [ "$status" -eq 0 ] || echo "  (stopped by a failure after $((SECONDS - phase_start)) s more)"
  printf '  %-10s %4d s\n' total "$SECONDS"
}
trap report EXIT

bash scripts/deps.sh
phase deps

source scripts/tree.sh
tree_configure
phase configure

cmake --build "$build" -j "$(nproc)"
phase build

# The tests' temporary files go below a folder of this run's own, removed
# afterwards even when a test crashed before it could clean up.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/durno-ci-XXXXXX")
status=0
(cd "$build" && TMPDIR=$run_tmp ctest --output-on-failure -j "$(nproc)") || status=$?
rm -rf -- "$run_tmp"
[ "$status" -eq 0 ] || exit "$status"
phase tests

bash scripts/fuzz.sh --short
phase fuzz

#!/usr/bin/env bash
# Fuzzes the readers of outside files with libFuzzer: the host replacement's
# project files (a project that reads must be consistent and come back equal
# after a save and a reopen) and output-style files (each style that reads
# must read again on its own), and the plug-in's ini files (what is written
# reads back to the same keys and values and writes the same text). It needs
# clang and shares the clang build folder of scripts/fuzz.sh (build-fuzz),
# configured the same way; the seeds are the sample projects, style files as
# the plug-in writes them, an options file and a batch order.
#   scripts/fuzz_host.sh --short        a bounded run (5 s per target), as scripts/test.sh does
#   scripts/fuzz_host.sh <target> [libFuzzer options]
#       runs one target (projectfile, outputstyles, datafile) until stopped
# Inputs that crash are left in build-fuzz/ (crash-*); corpora grow in
# build-fuzz/tests/host_fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/fuzz_common.sh

targets=(projectfile outputstyles datafile)
build=${DURNO_FUZZ_BUILD:-build-fuzz}
binaries=(host_fuzz_seeds)
for target in "${targets[@]}"; do binaries+=("host_${target}_fuzz"); done
fuzz_build fuzz_host "$build" "$build/fuzz-host-build.log" "${binaries[@]}"

out="$build/tests/host_fuzz"
rm -rf "$out/seeds"
"$out/host_fuzz_seeds" "$out/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/")

run() {
  local target=$1 seeds=styles
  shift
  [ "$target" = projectfile ] && seeds=project
  [ "$target" = datafile ] && seeds=ini
  mkdir -p "$out/corpus/$target"
  "$out/host_${target}_fuzz" "${options[@]}" "$@" "$out/corpus/$target" "$out/seeds/$seeds"
}

if [ "${1:-}" = "--short" ]; then
  fuzz_short fuzz_host "$build" 5 run "${targets[@]}"
  exit
fi
target=${1:?usage: scripts/fuzz_host.sh --short | <projectfile|outputstyles|datafile> [libFuzzer options]}
shift
run "$target" "$@"

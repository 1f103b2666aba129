#!/usr/bin/env bash
# Fuzzes the compound-file reader with libFuzzer. The main build uses g++, so
# this configures a clang build folder of its own (build-fuzz) and builds only
# the fuzz target and the seed writer; the seeds are compound files that our
# own layer writes.
#   scripts/fuzz.sh --short        a bounded run (about 25 s), as scripts/test.sh does
#   scripts/fuzz.sh [libFuzzer options]   runs until stopped, e.g. -jobs=4 -max_total_time=3600
# Inputs that crash are left in build-fuzz/ (crash-*); the corpus grows in
# build-fuzz/tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

short=0
if [ "${1:-}" = "--short" ]; then
  short=1
  shift
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing (scripts/deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

build=${DURNO_FUZZ_BUILD:-build-fuzz}
mkdir -p "$build"
buildlog="$build/fuzz-build.log"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
         -DDURNO_FUZZ=ON -DDURNO_SANITIZE=ON -DDURNO_BENCH=OFF -DDURNO_WERROR=OFF &&
       cmake --build "$build" -j "$(nproc)" --target ole_fuzz ole_fuzz_seeds; } >"$buildlog" 2>&1; then
  tail -n 40 "$buildlog" >&2
  echo "fuzz: building the fuzz target failed (full log: $buildlog)" >&2
  exit 1
fi

out="$build/tests/fuzz"
rm -rf "$out/seeds"
mkdir -p "$out/seeds" "$out/corpus"
"$out/ole_fuzz_seeds" "$out/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/")
if [ "$short" = 1 ]; then
  log="$build/fuzz-short.log"
  status=0
  "$out/ole_fuzz" "${options[@]}" -max_total_time=25 -print_final_stats=1 "$out/corpus" "$out/seeds" >"$log" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: the compound-file reader failed; input saved as $build/crash-* (full log: $log)" >&2
    exit "$status"
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  echo "fuzz: compound-file reader: ${runs:-?} inputs in 25 s, ${coverage:-cov: ?}, no failure"
  exit 0
fi
exec "$out/ole_fuzz" "${options[@]}" "$@" "$out/corpus" "$out/seeds"

#!/usr/bin/env bash
# Fuzzes the container library's readers of stored data with libFuzzer: the
# property-set reader, the Variant reader, the code-file reader with its
# folders, the record tree read as the import reads it, and the whole import
# of a container file through the import interface. Like
# scripts/fuzz.sh it needs clang, and configures a build folder of its own
# (build-fuzz-kvl); the seeds are written by the library itself.
#   scripts/fuzz_container.sh --short        a bounded run (10 s per target), as scripts/test.sh does
#   scripts/fuzz_container.sh <target> [libFuzzer options]
#       runs one target (property_set, variant, code_file, records, import) until stopped
# Inputs that crash are left in build-fuzz-kvl/ (crash-*); corpora grow in
# build-fuzz-kvl/tests/storage_fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(property_set variant code_file records import)
short=0
if [ "${1:-}" = "--short" ]; then
  short=1
  shift
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz_container: clang++ is missing (scripts/deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

build=${DURNO_FUZZ_KVL_BUILD:-build-fuzz-kvl}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DDURNO_FUZZ=ON -DDURNO_SANITIZE=ON -DDURNO_BENCH=OFF -DDURNO_WERROR=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/%/_fuzz}" storage_fuzz_seeds >/dev/null

out="$build/tests/storage_fuzz"
rm -rf "$out/seeds"
"$out/storage_fuzz_seeds" "$out/seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/")

run() {
  local target=$1
  shift
  mkdir -p "$out/corpus/$target"
  "$out/${target}_fuzz" "${options[@]}" "$@" "$out/corpus/$target" "$out/seeds/$target"
}

if [ "$short" = 1 ]; then
  for target in "${targets[@]}"; do
    log="$build/fuzz-short-$target.log"
    status=0
    run "$target" -max_total_time=10 -print_final_stats=1 >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log" >&2
      echo "fuzz_container: the $target reader failed; input saved as $build/crash-* (full log: $log)" >&2
      exit "$status"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz_container: $target reader: ${runs:-?} inputs in 10 s, ${coverage:-cov: ?}, no failure"
  done
  exit 0
fi
target=${1:?usage: scripts/fuzz_container.sh --short | <property_set|variant|code_file|records|import> [libFuzzer options]}
shift
run "$target" "$@"

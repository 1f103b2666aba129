#!/usr/bin/env bash
# Fuzzes the conversion server's readers of client bytes with libFuzzer: a
# client's session of lines and transfer dialogues, raw file-transfer blocks,
# and compressed streams framed into blocks. Like scripts/fuzz.sh it needs
# clang, and configures a build folder of its own (build-fuzz-server); the
# seeds are real sessions, framed by the server's own senders.
#   scripts/fuzz_server.sh --short        a bounded run (6 s per target), as scripts/test.sh does
#   scripts/fuzz_server.sh <target> [libFuzzer options]
#       runs one target (session, blocks, inflate) until stopped
# The server's traces are kept out of the output (-close_fd_mask=2); the
# fuzzer's own report of a failure still shows. Inputs that crash are left in
# build-fuzz-server/ (crash-*); corpora grow in
# build-fuzz-server/tests/server_fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(session blocks inflate)
short=0
if [ "${1:-}" = "--short" ]; then
  short=1
  shift
fi

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz_server: clang++ is missing (scripts/deps.sh installs clang and libclang-rt-14-dev)" >&2
  exit 1
fi

build=${DURNO_FUZZ_SERVER_BUILD:-build-fuzz-server}
mkdir -p "$build"
buildlog="$build/fuzz-build.log"
binaries=()
for target in "${targets[@]}"; do binaries+=("server_${target}_fuzz"); done
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
         -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
         -DDURNO_FUZZ=ON -DDURNO_SANITIZE=ON -DDURNO_BENCH=OFF -DDURNO_WERROR=OFF &&
       cmake --build "$build" -j "$(nproc)" --target "${binaries[@]}" server_fuzz_seeds; } >"$buildlog" 2>&1; then
  tail -n 40 "$buildlog" >&2
  echo "fuzz_server: building the fuzz targets failed (full log: $buildlog)" >&2
  exit 1
fi

out="$build/tests/server_fuzz"
rm -rf "$out/seeds"
"$out/server_fuzz_seeds" "$out/seeds" 2>/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
options=(-max_len=65536 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 -artifact_prefix="$build/")

run() {
  local target=$1
  shift
  mkdir -p "$out/corpus/$target"
  "$out/server_${target}_fuzz" "${options[@]}" "$@" "$out/corpus/$target" "$out/seeds/$target"
}

if [ "$short" = 1 ]; then
  for target in "${targets[@]}"; do
    log="$build/fuzz-short-$target.log"
    status=0
    run "$target" -max_total_time=6 -print_final_stats=1 >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log" >&2
      echo "fuzz_server: the $target reader failed; input saved as $build/crash-* (full log: $log)" >&2
      exit "$status"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "fuzz_server: $target reader: ${runs:-?} inputs in 6 s, ${coverage:-cov: ?}, no failure"
  done
  exit 0
fi
target=${1:?usage: scripts/fuzz_server.sh --short | <session|blocks|inflate> [libFuzzer options]}
shift
run "$target" "$@"

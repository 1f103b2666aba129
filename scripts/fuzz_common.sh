# Shared steps of the libFuzzer scripts, sourced by them (not run alone):
# configuring and building a clang fuzz build folder, and the bounded runs
# that scripts/test.sh makes. Each script keeps its own targets, seeds and
# options.

# fuzz_build NAME BUILD LOG TARGET...: configures BUILD as a clang fuzz build
# (the configuration every fuzz script uses, so they can share a folder) and
# builds the targets; on failure shows the end of LOG and returns 1.
fuzz_build() {
  local name=$1 build=$2 log=$3
  shift 3
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "$name: clang++ is missing (scripts/deps.sh installs clang and libclang-rt-14-dev)" >&2
    return 1
  fi
  mkdir -p "$build"
  if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
           -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
           -DDURNO_FUZZ=ON -DDURNO_SANITIZE=ON -DDURNO_BENCH=OFF -DDURNO_WERROR=OFF &&
         cmake --build "$build" -j "$(nproc)" --target "$@"; } >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$name: building the fuzz targets failed (full log: $log)" >&2
    return 1
  fi
}

# fuzz_short NAME BUILD SECONDS RUN TARGET...: runs `RUN target` with a time
# limit for each target, one summary line each; on a failure shows the end of
# its log and returns the target's status.
fuzz_short() {
  local name=$1 build=$2 seconds=$3 run=$4
  shift 4
  local target log status runs coverage
  for target in "$@"; do
    log="$build/fuzz-short-$name-$target.log"
    status=0
    "$run" "$target" -max_total_time="$seconds" -print_final_stats=1 >"$log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
      tail -n 60 "$log" >&2
      echo "$name: the $target reader failed; input saved as $build/crash-* (full log: $log)" >&2
      return "$status"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
    echo "$name: $target reader: ${runs:-?} inputs in $seconds s, ${coverage:-cov: ?}, no failure"
  done
}

#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${DURNO_TEST_BUILD:-build-test}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDURNO_SANITIZE=ON -DDURNO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$build" && ctest --output-on-failure -j "$jobs")

# Short fuzzing runs, when the fuzz script is there (it needs clang).
if [ -x scripts/fuzz.sh ]; then
  bash scripts/fuzz.sh --short
fi
if [ -x scripts/fuzz_container.sh ]; then
  bash scripts/fuzz_container.sh --short
fi
if [ -x scripts/fuzz_server.sh ]; then
  bash scripts/fuzz_server.sh --short
fi
if [ -x scripts/fuzz_host.sh ]; then
  bash scripts/fuzz_host.sh --short
fi

#!/usr/bin/env bash
# Runs the libFuzzer targets of the sanitizer build tree that scripts/test.sh
# builds (DURNO_TEST_BUILD, default build-test), building what is missing.
# The targets are those the CMake files declare (durno_add_fuzz_target),
# listed in the tree's fuzz-targets.txt.
#   scripts/fuzz.sh --short [name...]   every target (or the named ones) for a few
#                                       seconds from its seeds, as many at once as
#                                       there are cores; scripts/test.sh runs this
#   scripts/fuzz.sh --list              the targets
#   scripts/fuzz.sh <name> [libFuzzer options]
#       one target until stopped, e.g. scripts/fuzz.sh ole_fuzz -jobs=4 -max_total_time=3600
# Seeds are written afresh into <tree>/fuzz/seeds/<seed writer>; corpora grow
# in <tree>/fuzz/corpus/<name>; an input that fails is kept as
# <tree>/fuzz/<name>-crash-* (or -leak-*, -timeout-*).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/tree.sh

mode=${1:---short}
[ $# -gt 0 ] && shift
tree_configure --if-needed
manifest=$build/fuzz-targets.txt
out=$build/fuzz

# The manifest's columns: name, binary, seed writer, its binary, seed
# subfolder, seconds of a short run, extra options.
names=() binaries=() writers=() writer_binaries=() subfolders=() seconds=() extra=()
while IFS=$'\t' read -r name binary writer writer_binary subfolder secs options; do
  names+=("$name") binaries+=("$binary") writers+=("$writer") writer_binaries+=("$writer_binary")
  subfolders+=("$subfolder") seconds+=("$secs") extra+=("$options")
done <"$manifest"

if [ "$mode" = --list ]; then
  printf '%s\n' "${names[@]}"
  exit 0
fi

# The targets to run: indexes into the manifest's columns.
chosen=()
if [ "$mode" = --short ]; then
  wanted=("$@")
  set --
else
  wanted=("$mode")
fi
for want in "${wanted[@]:-}"; do
  found=0
  for i in "${!names[@]}"; do
    if [ -z "$want" ] || [ "${names[$i]}" = "$want" ]; then
      chosen+=("$i")
      found=1
    fi
  done
  if [ "$found" = 0 ]; then
    echo "fuzz: no fuzz target $want (scripts/fuzz.sh --list names them)" >&2
    exit 2
  fi
done

# Builds the chosen targets and their seed writers, then writes the seeds.
targets=()
for i in "${chosen[@]}"; do targets+=("${names[$i]}" "${writers[$i]}"); done
if ! cmake --build "$build" --target $(printf '%s\n' "${targets[@]}" | sort -u) >"$build/fuzz-build.log" 2>&1; then
  tail -n 40 "$build/fuzz-build.log" >&2
  echo "fuzz: building the fuzz targets failed (full log: $build/fuzz-build.log)" >&2
  exit 1
fi
mkdir -p "$out/seeds" "$out/corpus"
declare -A seeded=()
for i in "${chosen[@]}"; do
  writer=${writers[$i]}
  [ -n "${seeded[$writer]:-}" ] && continue
  rm -rf "${out:?}/seeds/$writer"
  mkdir -p "$out/seeds/$writer"
  if ! "${writer_binaries[$i]}" "$PWD/$out/seeds/$writer" >"$out/seeds/$writer.log" 2>&1; then
    cat "$out/seeds/$writer.log" >&2
    echo "fuzz: the seed writer $writer failed" >&2
    exit 1
  fi
  seeded[$writer]=1
done

# run INDEX [libFuzzer options]
run() {
  local i=$1 name=${names[$1]}
  shift
  mkdir -p "$out/corpus/$name"
  # shellcheck disable=SC2086  # the manifest's options are words
  "${binaries[$i]}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/$name-" \
    ${extra[$i]} "$@" "$out/corpus/$name" "$out/seeds/${writers[$i]}/${subfolders[$i]}"
}

if [ "$mode" != --short ]; then
  run "${chosen[0]}" "$@"
  exit
fi

# Short runs, as many at once as there are cores; one line per target. What
# the targets write to the temporary folder goes below one of this run's own.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/durno-fuzz-XXXXXX")
trap 'rm -rf -- "$run_tmp"' EXIT
export TMPDIR=$run_tmp
jobs=$(nproc)
declare -A running=()
failed=0
finish() {
  local pid status=0 i
  wait -n -p pid "${!running[@]}" || status=$?
  i=${running[$pid]}
  unset "running[$pid]"
  local name=${names[$i]} log=$out/${names[$i]}-short.log
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name failed; the input is kept as $out/$name-* (full log: $log)" >&2
    failed=1
    return
  fi
  local inputs coverage
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  echo "fuzz: $name: ${inputs:-?} inputs in ${seconds[$i]} s, ${coverage:-cov: ?}, no failure"
}
for i in "${chosen[@]}"; do
  while [ "${#running[@]}" -ge "$jobs" ]; do finish; done
  run "$i" -max_total_time="${seconds[$i]}" -print_final_stats=1 >"$out/${names[$i]}-short.log" 2>&1 &
  running[$!]=$i
done
while [ "${#running[@]}" -gt 0 ]; do finish; done
exit "$failed"

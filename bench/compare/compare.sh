#!/usr/bin/env bash
# Whole processes as a user runs them, against a translation tool doing the
# same job on another layout format: `xthost` exports the generated project
# of bench_engine (10,000 paragraphs, 100 a story and box, no journal) into a
# container and imports that container back into a project, once unchanged
# and once pseudo-translated (`kvl pseudo --accents`); translate-toolkit's
# `idml2po` extracts the same text from an IDML package (100 paragraphs a
# story and text frame, the bold word a character style range) and
# `po2idml` writes it back from the .po unchanged and pseudo-translated
# (`podebug --rewrite=unicode`). The rounds take turns, ours then theirs, a
# warm-up round first whose outputs are checked (every paragraph reached the
# .po; every step succeeded); each figure is the best of RUNS rounds, in
# processor time (user + system) and in wall time, with the ratio theirs /
# ours. Last, the peak resident memory of our import against the project
# file plus the container. Exits non-zero when a step failed.
#   bench/compare/compare.sh [BUILD_DIR]      (default build-bench, a Release build)
# Environment: PARAGRAPHS (default 10000), RUNS (default 3), KEEP=1 (keeps the
# work folder). Installs translate-toolkit and GNU time (Debian's packages)
# when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
here=$PWD/bench/compare
build=$(realpath "${1:-build-bench}")
paragraphs=${PARAGRAPHS:-10000}
runs=${RUNS:-3}

command -v idml2po >/dev/null 2>&1 || apt-get install -y translate-toolkit >/dev/null
[ -x /usr/bin/time ] || apt-get install -y time >/dev/null
for tool in "$build/bin/xthost" "$build/bin/kvl" "$build/app/XTensions/Durno.xnt" \
  "$build/bench/compare/bench_compare_project"; do
  if [ ! -e "$tool" ]; then
    echo "compare: $tool is missing; build it first:" >&2
    echo "  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target xthost Durno kvl_tool bench_compare_project" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/compare-XXXXXX")
cleanup() { [ -n "${KEEP:-}" ] || rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
mkdir -p app/XTensions
ln -s "$build/app/XTensions/Durno.xnt" app/XTensions/Durno.xnt
xthost=("$build/bin/xthost" --app app)

# The inputs: our project and the IDML package of the same prose.
"$build/bench/compare/bench_compare_project" project.qxp prose.txt "$paragraphs"
python3 "$here/make_idml.py" prose.txt doc.idml

# Runs a step once under GNU time, adding "wall user system peak-KiB" to
# NAME.times unless it is the warm-up round; its output goes to NAME.log.
# A failed step ends the script with the end of its output.
round=0
step() {
  local name=$1
  shift
  local times=/dev/null
  [ "$round" -eq 0 ] || times=$name.times
  if ! /usr/bin/time -o "$name.time" -f '%e %U %S %M' "$@" >"$name.log" 2>&1; then
    echo "compare: $name failed:" >&2
    tail -5 "$name.log" >&2
    exit 1
  fi
  cat "$name.time" >>"$times"
}

# Says why the warm-up's output is not what the step should give.
expect() {
  grep -q "$2" "$1.log" || { echo "compare: $1 did not say \"$2\":" >&2; tail -5 "$1.log" >&2; exit 1; }
}

for round in $(seq 0 "$runs"); do
  # The export saves the project it exports: each round starts from a fresh copy.
  cp project.qxp exported.qxp
  rm -f doc.kvr
  step export "${xthost[@]}" --open exported.qxp --file doc.kvr --menu "Export current document"
  rm -f doc.po
  step idml2po idml2po --progress=none doc.idml doc.po
  if [ "$round" -eq 0 ]; then
    expect export "Result: Export done"
    /usr/bin/python3 "$here/check_po.py" prose.txt doc.po
    "$build/bin/kvl" pseudo --accents doc.kvr pseudo.kvr
    podebug --progress=none --rewrite=unicode doc.po pseudo.po
    /usr/bin/python3 "$here/check_po.py" prose.txt pseudo.po --translated
  fi
  rm -f imported.qxp
  step import "${xthost[@]}" --file doc.kvr --file imported.qxp --menu "Import Morvane file"
  rm -f doc-back.idml
  step po2idml po2idml --progress=none -t doc.idml doc.po doc-back.idml
  rm -f pseudo.qxp
  step import-pseudo "${xthost[@]}" --file pseudo.kvr --file pseudo.qxp --menu "Import Morvane file"
  rm -f pseudo.idml
  step po2idml-pseudo po2idml --progress=none -t doc.idml pseudo.po pseudo.idml
  if [ "$round" -eq 0 ]; then
    expect import "Result: Import done"
    expect import-pseudo "Result: Import done"
  fi
done
# A process that loads the plug-in and does nothing else: the floor of the
# memory figure.
round=1
step idle "${xthost[@]}" --idle 0

# The best round of a step: "cpu wall" in seconds (each the least of its own).
best() {
  awk '{ cpu = $2 + $3; if (NR == 1 || cpu < c) c = cpu; if (NR == 1 || $1 < w) w = $1 }
       END { printf "%.2f %.2f", c, w }' "$1.times"
}
peak() { awk '{ if ($4 > m) m = $4 } END { print m }' "$1.times"; }

echo "compare: $paragraphs paragraphs, best of $runs runs, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s %9s %9s %9s %9s\n' "" "cpu s" "wall s" "x cpu" "x wall"
pair() {
  local label=$1 ours=$2 theirs=$3 text
  read -r oc ow <<<"$(best "$ours")"
  read -r tc tw <<<"$(best "$theirs")"
  printf '%-44s %9s %9s\n' "$label: xthost" "$oc" "$ow"
  text=$(awk -v a="$tc" -v b="$oc" -v c="$tw" -v d="$ow" 'BEGIN { printf "%9.1f %9.1f", a / b, c / d }')
  printf '%-44s %9s %9s %s  (theirs / ours, target >= 20)\n' "$label: ${theirs%-pseudo}" "$tc" "$tw" "$text"
}
pair "export" export idml2po
pair "import, unchanged" import po2idml
pair "import, pseudo-translated" import-pseudo po2idml-pseudo

# Our import's peak memory against what it reads and writes.
memory() {
  awk -v m="$(peak "$1")" -v i="$(peak idle)" -v p="$(stat -c %s "$2")" -v c="$(stat -c %s "$3")" -v n="$1" 'BEGIN {
    printf "peak memory of %s: %.1f MiB = %.2f x (project %.1f MiB + container %.1f MiB) (target <= 2); the plug-in loaded alone: %.1f MiB\n",
      n, m / 1024, m * 1024 / (p + c), p / 1048576, c / 1048576, i / 1024 }'
}
memory import imported.qxp doc.kvr
memory import-pseudo pseudo.qxp pseudo.kvr

#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the plug-in in the
# host replacement on the application folder the build lays out (build/app):
# load, registration, a few idle calls, shut-down and unload. Prints the
# host's journal.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${DURNO_DEMO_BUILD:-build-demo}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURNO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target xthost Durno

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$OLDPWD/$build/bin/xthost" --app "$OLDPWD/$build/app" --idle 3 --journal journal.txt
echo "== plug-in registered (journal, table requests folded) =="
grep -v '^request-table' journal.txt
echo "== $(grep -c '^request-table' journal.txt) table requests =="
echo "== report log (DurnoLogfile.txt) =="
cat DurnoLogfile.txt

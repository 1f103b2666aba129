#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the plug-in in the
# host replacement twice. First interactively: load and registration, the
# menu, a sample project opened and exported into a container through its
# menu item (the container's tree is printed), menu items picked, a few idle calls,
# shut-down and unload. Then unattended: a batch order run from the idle
# callback, archived and deleted, after which the plug-in ends the host.
# Prints the host's journals, the report log and what the batch run left;
# everything it made stays in demo-out/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${DURNO_DEMO_BUILD:-build-demo}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURNO_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target xthost Durno kvl_tool

root=$PWD
xthost=$root/$build/bin/xthost
work=$root/demo-out
rm -rf "$work"
mkdir -p "$work"
cd "$work"
# The registry, the application folder and the files of the demo stay in here.
export XT_REGISTRY=$work/registry
mkdir -p app/XTensions books batch
ln -s "$root/$build/app/XTensions/Durno.xnt" app/XTensions/Durno.xnt
cp "$root/samples/two-layouts.qxp" books/

echo "== interactive: menu items picked in the host replacement =="
printf '[Options]\nextendedInterface=True\naddMenuItemExportTgx=True\n' > app/XTensions/durno.ini
"$xthost" --app app --open "$work/books/two-layouts.qxp" \
  --pick "Export current document" --open "$work/books/two-layouts.qxp" --pick "Export XTags" \
  --folder "$work/books" --pick "Export multiple documents" \
  --idle 3 --journal journal.txt
grep -v -e '^request-table' -e '^register-callback' -e '^lookup-' -e '^code-request' journal.txt
echo "== $(grep -c '^request-table' journal.txt) table requests, $(grep -c '^register-callback' journal.txt) callbacks registered =="
echo "== report log (DurnoLogfile.txt) =="
cat DurnoLogfile.txt
echo "== the container the export wrote (kvl dump --own books/two-layouts.kvr) =="
"$root/$build/bin/kvl" dump --own books/two-layouts.kvr

echo
echo "== unattended: a batch order run on idle =="
batch=$(printf 'Z:%s\\batch\\order.ini' "$(echo "$work" | tr / '\\')")
printf '[Path]\nBatchFilePath=%s\n' "$batch" > app/XTensions/durno.ini
printf '[General]\nMode=Export\nWaitOnIdle=False\n[Path]\nSource=%s\\books\nTarget=%s\\out\n[Status]\nActive=False\n' \
  "${batch%\\batch\\order.ini}" "${batch%\\batch\\order.ini}" > batch/order.ini
"$xthost" --app app --idle 10 --journal batch-journal.txt
grep -e '^callback code=0xa' -e '^quit-requested' batch-journal.txt
echo "== report log =="
cat DurnoLogfile.txt
echo "== the batch folder after the run =="
ls batch
echo
echo "demo: the plug-in ran in the host replacement, interactively on samples/two-layouts.qxp (exported to demo-out/books/two-layouts.kvr) and unattended on a batch order; its journals, report log and folders are in demo-out/"

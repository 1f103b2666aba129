#!/usr/bin/env bash
# The main job: installs what is missing, builds, and runs the plug-in in the
# host replacement. First the round trip through the menu items: a sample
# project exported into a container, the container pseudo-translated with
# kvl pseudo (about a third longer), the translation imported into a new
# project, which is then written as TGX and paragraph coordinates; what
# changed is printed story by story, with the frames that grew; the source
# and the imported project are written as PDF by the host's own PDF export.
# Then unattended: a batch order run from the idle callback over every
# sample, archived and deleted, after which the plug-in ends the host.
# Everything it made stays in demo-out/ (emptied first). JOBS sets the
# build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

build=${DURNO_DEMO_BUILD:-build-demo}
jobs=${JOBS:-$(nproc)}
mkdir -p "$build"
buildlog=$build/demo-build.log
: >"$buildlog"

# The build's lines go to the log; the terminal gets a line for each part
# built and, in between, its progress redrawn in place (off a terminal, a
# line at each tenth).
show_progress() {
  local line percent last=-1 open=0
  while IFS= read -r line; do
    [[ $line =~ ^\[\ *([0-9]+)%\]\ (.*)$ ]] || continue
    percent=${BASH_REMATCH[1]}
    if [[ ${BASH_REMATCH[2]} =~ ^Built\ target\ (.*)$ ]]; then
      [ "$open" = 1 ] && printf '\r\033[K'
      printf '  [%3d%%] built %s\n' "$percent" "${BASH_REMATCH[1]}"
      open=0
    elif [ -t 1 ]; then
      printf '\r\033[K  [%3d%%] building' "$percent"
      open=1
    elif (( percent / 10 > last / 10 )); then
      printf '  [%3d%%] building\n' "$percent"
    fi
    last=$percent
  done
  if [ "$open" = 1 ]; then printf '\r\033[K'; fi
}

echo "== building the host replacement, the plug-in and kvl in $build/ with $jobs jobs =="
echo "   (the first build takes about 10 minutes on 8 cores; later runs build only what changed; full log: $buildlog)"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDURNO_BENCH=OFF >>"$buildlog" 2>&1 &&
       cmake --build "$build" -j "$jobs" --target xthost Durno kvl_tool 2>&1 | tee -a "$buildlog" | show_progress; }; then
  tail -n 40 "$buildlog" >&2
  echo "demo: the build failed (full log: $buildlog)" >&2
  exit 1
fi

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
cp "$root"/samples/*.qxp books/

echo "== the round trip: export, pseudo-translation, import, TGX and coordinates =="
sample=$root/samples/leaflet.qxp
cp "$sample" source.qxp
printf '[Options]\nextendedInterface=True\naddMenuItemExportTgx=True\naddMenuItemExportCoords=True\n[QUARK]\nSetUniqueID=True\nAutomaticResizeOfFrames=True\n' \
  > app/XTensions/durno.ini
kvl=$root/$build/bin/kvl
# The host's and the plug-in's console output (progress lines, start and end
# messages: --verbose) goes to host-console.txt; what the demo shows comes
# from the journals and the files made.
host() {
  if ! "$xthost" --verbose "$@" >>host-console.txt 2>&1; then
    echo "xthost failed; the end of demo-out/host-console.txt:" >&2
    tail -20 host-console.txt >&2
    return 1
  fi
}
host --app app --open "$work/source.qxp" --file "$work/source.kvr" --pick "Export current document" \
  --idle 1 --journal export-journal.txt
"$kvl" pseudo -v --expand 30 source.kvr translated.kvr
host --app app --file "$work/translated.kvr" --file "$work/imported.qxp" --pick "Import Morvane file" \
  --open "$work/imported.qxp" --file "$work/imported.tgx" --pick "Export XTags" \
  --open "$work/imported.qxp" --file "$work/imported.coo" --pick "Export PDF coordinates" \
  --idle 1 --journal import-journal.txt
# Each step's result dialog, beside what the step did.
paste -d ' ' <(printf '%s\n' "source.qxp -> source.kvr (export):" "translated.kvr -> imported.qxp (import):" \
  "imported.qxp -> imported.tgx (TGX):" "imported.qxp -> imported.coo (coordinates):") \
  <(grep -h -e '^dialog-shown.*title="Result"' export-journal.txt import-journal.txt |
    sed 's/.*"\([^"]*\(done\|failed\)\)".*/\1/')
echo "== what changed, story by story (source -> imported), and the frames that grew =="
/usr/bin/python3 - "$sample" imported.qxp <<'PY'
import json, sys
def boxes(path):
    project = json.load(open(path))
    texts = {s["id"]: s.get("text", "") for s in project["stories"]}
    following = {i["next"] for i in project["items"] if "next" in i}
    return {i["id"]: (texts.get(i.get("story")), i["bounds"]) for i in project["items"]
            if i.get("kind") == "text" and i["id"] not in following and i.get("story") in texts}
def shown(text):
    visible = "".join(c if c.isprintable() else "|" if c == "\r" else "" for c in text)
    return visible if len(visible) <= 60 else visible[:57] + "..."
def size(bounds):
    top, left, bottom, right = bounds
    return "%g x %g pt" % (right - left, bottom - top)
before, after = boxes(sys.argv[1]), boxes(sys.argv[2])
for item in sorted(before):
    text, bounds = before[item]
    new_text, new_bounds = after.get(item, ("", bounds))
    if text != new_text:
        print("box %-4d %s\n         -> %s" % (item, shown(text), shown(new_text or "")))
    if bounds != new_bounds:
        print("         frame %s -> %s" % (size(bounds), size(new_bounds)))
def coloured(path):
    project = json.load(open(path))
    names = {c["id"]: c["name"] for c in project["colours"]}
    formats = project["characterFormats"]
    # The export's working boxes never print: their sample text is no text of the user's.
    hidden = {item["story"] for item in project["items"] if item.get("suppressOutput") and "story" in item}
    runs = []
    for story in project["stories"]:
        if story["id"] in hidden:
            continue
        at = 0
        for index, length in story["styleRuns"]:
            colour = names.get(formats[index].get("colour"), "?")
            if colour != "Black" and length > 0:
                runs.append('"%s" %s' % (shown(story["text"][at:at + length]), colour))
            at += length
    return ", ".join(runs)
print("coloured text: %s\n            -> %s" % (coloured(sys.argv[1]), coloured(sys.argv[2])))
PY
echo "== the source and the imported project as PDF =="
host --app app --open "$work/source.qxp" --export-pdf --open "$work/imported.qxp" --export-pdf \
  --idle 1 --journal pdf-journal.txt
sed -n 's/^pdf-export .* file=[^ ]*\\\([^\\ ]*\) style=.* written=\([0-9]*\) result=0$/\1: \2 page(s)/p' pdf-journal.txt
if command -v pdftotext >/dev/null; then
  # The export's working boxes stay in the project it saved, and never print:
  # the first line of page 1 is the story's.
  first_line() { pdftotext -f 1 -l 1 "$1" - 2>/dev/null | grep -m1 -v '^[[:space:]]*$'; }
  echo "first line of text on page 1: $(first_line source-Leaflet.pdf) -> $(first_line imported-Leaflet.pdf)"
fi
echo "== report log: $(wc -l < DurnoLogfile.txt) lines in DurnoLogfile.txt =="
ls -l source.qxp source.kvr translated.kvr imported.qxp imported.tgx imported.coo source-Leaflet.pdf imported-Leaflet.pdf

echo
echo "== unattended: a batch order run on idle =="
batch=$(printf 'Z:%s\\batch\\order.ini' "$(echo "$work" | tr / '\\')")
printf '[Path]\nBatchFilePath=%s\n' "$batch" > app/XTensions/durno.ini
printf '[General]\nMode=Export\nWaitOnIdle=False\n[Path]\nSource=%s\\books\nTarget=%s\\out\n[Status]\nActive=False\n' \
  "${batch%\\batch\\order.ini}" "${batch%\\batch\\order.ini}" > batch/order.ini
host --app app --idle 10 --journal batch-journal.txt
echo "order: export every sample project (books/) into out/ ($(grep -c '^callback code=0xa' batch-journal.txt) idle calls;" \
  "$(grep -q '^quit-requested' batch-journal.txt && echo 'then the plug-in asked the host to quit' || echo 'the host was not asked to quit'))"
echo "made in out/: $(ls out | tr '\n' ' ')"
echo "the order, archived after the run: batch/$(ls batch)"
echo "== report log: $(wc -l < DurnoLogfile.txt) lines in DurnoLogfile.txt =="
echo
echo "demo: samples/leaflet.qxp went the whole road in the host replacement (exported, pseudo-translated, imported, written as TGX, coordinates and PDF) and a batch order ran unattended; the source project, the containers, the imported project, the .tgx, .coo and .pdf files, the journals, the host's console output and the report log are in demo-out/"

#!/usr/bin/env bash
# ostrum-report --compare on runs of described machines with a simulated PMU:
# the machine's context is in perf_info.json from the run's start and matches
# the description; a before/after pair that differs in one BIOS attribute
# (and in its counts) opens with that attribute, then the figures that moved;
# three runs compare against the first; runs of different modes or machines
# compare on the reports and dies they share and name the rest; text from the files is escaped;
# what is not a run is refused with one line and status 2, a link at -o with
# status 3; the page in headless Chromium holds the change table and loads
# nothing from outside.

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../headless-chromium.sh"
. "$here/../output-device.sh"
. "$here/e2e-lib.sh"
: "${OSTRUM_REPORT:?}"

report() {
    $EMU "$OSTRUM_REPORT" "$@" >"$SCRATCH/report.out" 2>"$SCRATCH/report.err"
    STATUS=$?
    OUT=$(cat "$SCRATCH/report.out")
    ERR=$(cat "$SCRATCH/report.err")
}

# The results directory of the last run_ostrum.
results() {
    ls -d "$rundir"/perf_results/*/ 2>/dev/null | head -1
}

# Two runs whose machines differ in HwPrefetcher only and whose counts differ
# by 30 %, a third whose BIOS change waits for a restart, a fourth of every
# report.
run_ostrum q60-bios-before '* * 1000' -m bandwidth -t 2 -i 1
[ "$status" -eq 0 ] || fail "before: status $status ($err)"
before=$(results)
run_ostrum q60-bios-after '* * 1300' -m bandwidth -t 2 -i 1
[ "$status" -eq 0 ] || fail "after: status $status ($err)"
after=$(results)
run_ostrum q60-bios-pending '* * 1000' -m bandwidth -t 1 -i 1
[ "$status" -eq 0 ] || fail "pending: status $status ($err)"
pending=$(results)
run_ostrum q60-bios-before '* * 1000' -m all -t 1 -i 1
[ "$status" -eq 0 ] || fail "all: status $status ($err)"
every=$(results)

# The context in perf_info.json is the described machine's.
python3 - "$before/perf_info.json" "$MACHINES/q60-bios-before" <<'PY' || fail "context of the before run"
import json, sys
d = json.load(open(sys.argv[1]))
root = sys.argv[2]
def read(path):
    return open(root + path).read().rstrip("\n")
c = d["context"]
assert c["host_name"] == read("/proc/sys/kernel/hostname"), c["host_name"]
assert c["kernel"]["release"] == read("/proc/sys/kernel/osrelease"), c["kernel"]
fw = {i["device"]: i for i in c["firmware_attributes"]}
bios = fw["quendar-bios"]
base = "/sys/class/firmware-attributes/quendar-bios/attributes/"
assert bios["attributes"]["HwPrefetcher"] == read(base + "HwPrefetcher/current_value"), bios
assert bios["pending_reboot"] is False, bios
PY

# The context is written at the run's start: a run still in its first period
# already has it.
rundir=$(mktemp -d "$SCRATCH/run.XXXXXX")
echo '* * 1000' >"$rundir/pmu-sim.txt"
(cd "$rundir" && exec env QUENDAR_SYSROOT="$MACHINES/q60-bios-pending" QUENDAR_PMU_SIM="$rundir/pmu-sim.txt" \
    $EMU "$OSTRUM" -m bandwidth -t 1 -i 60 >"$rundir/stdout" 2>"$rundir/stderr") &
run=$!
for _ in $(seq 1 300); do
    [ -s "$(results)perf_info.json" ] && break
    sleep 0.1
done
python3 - "$(results)perf_info.json" <<'PY' || fail "context at the run's start"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["complete"] is False and d["periods"] == [], (d["complete"], d["periods_done"])
bios = d["context"]["firmware_attributes"][0]
assert bios["pending_reboot"] is True and bios["attributes"]["HwPrefetcher"] == "Disabled", bios
PY
kill -INT "$run" 2>/dev/null
wait "$run" 2>/dev/null

# Before and after: the page and the JSON open with HwPrefetcher, then the
# figures moved up by 30 %, outside the (empty) spread of constant counts.
report --compare "$before" "$after" -o "$SCRATCH/pair.html"
[ "$STATUS" -eq 0 ] || fail "pair page: status $STATUS ($ERR)"
[ "$OUT" = "$SCRATCH/pair.html" ] || fail "pair page: prints '$OUT', not the page's path"
report --compare "$before" "$after" --json -o "$SCRATCH/pair.json"
[ "$STATUS" -eq 0 ] || fail "pair JSON: status $STATUS ($ERR)"
python3 - "$SCRATCH/pair.html" "$SCRATCH/pair.json" <<'PY' || fail "before/after comparison"
import json, re, sys
page = open(sys.argv[1]).read()
d = json.load(open(sys.argv[2]))
changes = d["context_changes"]
assert [c["field"] for c in changes] == ["firmware_attributes.quendar-bios.attributes.HwPrefetcher"], changes
assert changes[0]["values"] == ["Enabled", "Disabled"], changes
assert d["option_changes"] == [] and d["not_shared"] == [] and d["context_not_compared"] == [], d
def pick(report, row, column, die=None):
    for f in d["figures"]:
        if (f["report"], f["row"], f["column"], f.get("die")) == (report, row, column, die):
            return f
    raise AssertionError("no figure %s/%s/%s" % (report, row, column))
total = pick("Cache and DDR Bandwidth", "L2 Cache BW", "total")
a, b = total["runs"]
assert a["value"] > 0 and b["value"] > a["value"], total
assert abs(b["change_percent"] - 30) < 3, b
assert b["within_spread"] is False and b["reads_as"] == "up-large", b
assert a["min"] <= a["value"] <= a["max"] and a["periods_with_value"] == 2, a
moved = [f for f in d["figures"] if f["runs"][1]["reads_as"] not in ("same", "unknown")]
assert len(moved) >= 5, len(moved)
# On the page what changed comes before the figures, and HwPrefetcher is the
# first field of the change table.
changed = page.index("What changed")
assert changed < page.index("<h2>Figures</h2>"), "figures before what changed"
first_field = re.search(r'<table id="context-changes">.*?</tr>\s*<tr><th>([^<]*)</th><td>([^<]*)</td><td[^>]*>([^<]*)<',
                        page, re.S)
assert first_field and first_field.groups() == (
    "firmware_attributes.quendar-bios.attributes.HwPrefetcher", "Enabled", "Disabled"), first_field
assert 'class="num up-large"' in page, "no figure coloured as a large rise"
for outside in ("<script", "<object", "<iframe", "<embed", "<link", "src=", "href=", "url(", "@import"):
    assert outside not in page.lower(), outside
PY

# Three runs, each against the first: the pending run's flag and prefetcher
# differ, the after run's prefetcher only; the pending run is named.
report --compare "$before" "$after" "$pending" --json
[ "$STATUS" -eq 0 ] || fail "three runs: status $STATUS ($ERR)"
python3 - "$SCRATCH/report.out" <<'PY' || fail "three runs"
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d["runs"]) == 3 and [r["bios_changes_pending"] for r in d["runs"]] == [False, False, True], d["runs"]
fields = {c["field"]: c["values"] for c in d["context_changes"]}
assert fields == {
    "firmware_attributes.quendar-bios.pending_reboot": ["false", "false", "true"],
    "firmware_attributes.quendar-bios.attributes.HwPrefetcher": ["Enabled", "Disabled", "Disabled"],
}, fields
periods = {c["field"]: c["values"] for c in d["option_changes"]}
assert periods == {"options.periods": ["2", "2", "1"]}, periods
assert all(len(f["runs"]) == 3 for f in d["figures"]) and d["figures"], "figures of three runs"
# The third run counts as the first: its figures stay, up to rounding.
assert all(f["runs"][2]["reads_as"] in ("same", "noise", "unknown") or abs(f["runs"][2]["change_percent"]) < 5
           for f in d["figures"]), [f for f in d["figures"] if f["runs"][2]["reads_as"].endswith("large")][:2]
PY
report --compare "$before" "$after" "$pending"
expect_in "$OUT" "BIOS changes are pending a restart: these figures show the settings in force" "three runs: pending line"

# Different modes: the bandwidth figures compared, the other reports named.
report --compare "$before" "$every" --json
[ "$STATUS" -eq 0 ] || fail "modes: status $STATUS ($ERR)"
python3 - "$SCRATCH/report.out" <<'PY' || fail "runs of different modes"
import json, sys
d = json.load(open(sys.argv[1]))
modes = {c["field"]: c["values"] for c in d["option_changes"]}
assert modes["options.modes"][0] == "bandwidth" and "topdown" in modes["options.modes"][1].split(","), modes
shared = {f["report"] for f in d["figures"]}
assert shared == {"Cache and DDR Bandwidth"}, shared
only = {f["report"] for f in d["not_shared"]}
assert only and "Cache and DDR Bandwidth" not in only, only
assert all(f["in_runs"] == [1] for f in d["not_shared"]), d["not_shared"][:2]
assert d["context_changes"] == [], d["context_changes"]
PY
report --compare "$before" "$every"
expect_in "$OUT" "only in run 2" "modes: the reports of run 2 alone are named"

# Different machines (two dies, then two sockets of two): the dies both have
# are compared, the other two are named, and the machine facts differ.
run_ostrum q60-2s '* * 1000' -m bandwidth -t 1 -i 1
[ "$status" -eq 0 ] || fail "two sockets: status $status ($err)"
report --compare "$before" "$(results)" --json
[ "$STATUS" -eq 0 ] || fail "machines: status $STATUS ($ERR)"
python3 - "$SCRATCH/report.out" <<'PY' || fail "runs of different machines"
import json, sys
d = json.load(open(sys.argv[1]))
facts = {c["field"]: c["values"] for c in d["option_changes"]}
assert facts["machine.dies"] == ["2", "4"] and facts["machine.processors"] == ["1", "2"], facts
dies = {f.get("label") for f in d["figures"] if f["column"] == "die"}
assert dies == {"CPU0 Die0", "CPU0 Die1"}, dies
only = {f["label"] for f in d["not_shared"]}
assert only == {"CPU1 Die0", "CPU1 Die1"} and all(f["in_runs"] == [1] for f in d["not_shared"]), d["not_shared"]
assert any(f["column"] == "total" for f in d["figures"])
PY

# Text from the files is escaped on the page.
mkdir -p "$SCRATCH/odd"
python3 - "$after/perf_info.json" "$SCRATCH/odd/perf_info.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["started"] = "<script>alert(1)</script>\u001b[31m"
d["context"]["firmware_attributes"][0]["attributes"]["HwPrefetcher"] = "<b>off</b>"
json.dump(d, open(sys.argv[2], "w"))
PY
report --compare "$before" "$SCRATCH/odd"
[ "$STATUS" -eq 0 ] || fail "escaping: status $STATUS ($ERR)"
expect_not_in "$OUT" "<script>" "escaping: started"
expect_not_in "$OUT" "<b>off" "escaping: attribute"
expect_in "$OUT" "&lt;b&gt;off&lt;/b&gt;" "escaping: attribute shown escaped"
expect_not_in "$OUT" $'\e' "escaping: control byte"

# What is not a run: one line, status 2, nothing written.
mkdir -p "$SCRATCH/empty" "$SCRATCH/linked" "$SCRATCH/big" "$SCRATCH/other"
ln -s "$before/perf_info.json" "$SCRATCH/linked/perf_info.json"
truncate -s 300M "$SCRATCH/big/perf_info.json"
echo '{"tool": {"name": "welbrin"}, "schema_version": 1, "periods": []}' >"$SCRATCH/other/perf_info.json"
printf 'x' >"$SCRATCH/plain-file"
bad=(
    "missing directory|$SCRATCH/nowhere|not a run directory"
    "plain file|$SCRATCH/plain-file|not a run directory"
    "no perf_info.json|$SCRATCH/empty|cannot be read"
    "linked perf_info.json|$SCRATCH/linked|symbolic link"
    "oversize perf_info.json|$SCRATCH/big|larger than 32 MiB"
    "another tool's file|$SCRATCH/other|not the data file of an Ostrum run"
)
for row in "${bad[@]}"; do
    IFS='|' read -r what dir needle <<<"$row"
    rm -f "$SCRATCH/bad.html"
    report --compare "$before" "$dir" -o "$SCRATCH/bad.html"
    expect_status 2 "$what"
    expect_in "$ERR" "$needle" "$what"
    [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "$what: more than one line: $ERR"
    [ ! -e "$SCRATCH/bad.html" ] || fail "$what: a page was written"
done
report --compare "$SCRATCH/"$'\e[31mred' "$before"
expect_status 2 "control bytes in a path"
expect_not_in "$ERR" $'\e' "control bytes in a path: shown printable"

# The command line: one run, an unknown option; a link at -o is not written through.
report --compare "$before"
expect_status 1 "one run"
report --compare "$before" "$after" --bogus
expect_status 1 "unknown option"
echo keep >"$SCRATCH/target"
ln -s "$SCRATCH/target" "$SCRATCH/link.html"
report --compare "$before" "$after" -o "$SCRATCH/link.html"
expect_status 3 "-o at a link"
[ "$(cat "$SCRATCH/target")" = keep ] || fail "-o at a link: written through"
# A character device at -o (as /dev/null is) is written through and stays one.
if make_null_device "$SCRATCH/null"; then
    for json in "" --json; do
        report --compare "$before" "$after" $json -o "$SCRATCH/null"
        expect_status 0 "-o at a character device $json"
        still_null_device "$SCRATCH/null" || fail "-o at a character device $json: no longer a device"
    done
fi

# The page in a real browser: the change table and the figures are in its
# DOM, and it asks for nothing outside itself.
browser=$(command -v chromium || command -v chromium-browser)
if [ -z "$browser" ]; then
    fail "no chromium to render the page (scripts/install-deps.sh installs it)"
else
    profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")
    timeout 120 "$browser" "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile" \
        --dump-dom "file://$SCRATCH/pair.html" >"$SCRATCH/dom.html" 2>"$SCRATCH/chromium.err" ||
        fail "chromium could not load the page: $(tail -3 "$SCRATCH/chromium.err")"
    python3 - "$SCRATCH/dom.html" <<'PY' || fail "page DOM"
import sys
from html.parser import HTMLParser
class Dom(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids, self.classes, self.tags, self.text = set(), [], set(), []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.add(tag)
        if "id" in a: self.ids.add(a["id"])
        if "class" in a: self.classes.append(a["class"])
    def handle_data(self, data):
        self.text.append(data)
dom = Dom()
dom.feed(open(sys.argv[1]).read())
assert {"runs", "context-changes"} <= dom.ids, dom.ids
assert "figures" in dom.classes and "num up-large" in dom.classes, set(dom.classes)
assert "HwPrefetcher" in "".join(dom.text)
assert not dom.tags & {"script", "object", "iframe", "embed", "img", "link"}, dom.tags
PY
fi

finish

#!/usr/bin/env bash
# ostrum-report --compare on runs of described machines with a simulated PMU:
# the machine's context is in perf_info.json from the run's start and matches
# the description; a before/after pair that differs in one BIOS attribute
# (and in its counts) opens with that attribute, then the figures that moved,
# shown and not judged (one run a side); three runs compare against the
# first; groups of three runs read by the rule (rates 10 % apart: every
# bandwidth row up-large; identical groups: same), a group whose runs were
# not taken alike is refused with the field; runs of different modes or
# machines compare on the reports and dies they share and name the rest;
# text from the files is escaped; what is not a run is refused with one line
# and status 2, a link at -o with status 3; the page in headless Chromium
# holds the change table and the readings and loads nothing from outside.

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
# One run a side: the change is shown, and never judged.
assert b["within_spread"] is False and b["reads_as"] == "not judged", b
assert a["min"] <= a["value"] <= a["max"] and a["periods_with_value"] == 2, a
moved = [f for f in d["figures"] if f["runs"][1]["change"]]
assert len(moved) >= 5, len(moved)
assert {f["groups"][1]["reads_as"] for f in d["figures"]} == {"not judged"}, d["figures"][0]
assert d["comparison_version"] == 2 and [len(g["runs"]) for g in d["groups"]] == [1, 1], d["groups"]
# On the page what changed comes before the figures, and HwPrefetcher is the
# first field of the change table.
changed = page.index("What changed")
assert changed < page.index("<h2>Figures</h2>"), "figures before what changed"
first_field = re.search(r'<table id="context-changes">.*?</tr>\s*<tr><th>([^<]*)</th><td>([^<]*)</td><td[^>]*>([^<]*)<',
                        page, re.S)
assert first_field and first_field.groups() == (
    "firmware_attributes.quendar-bios.attributes.HwPrefetcher", "Enabled", "Disabled"), first_field
assert 'class="num not-judged"' in page, "no figure shown as not judged"
assert not re.search(r'class="num (up|down)|data-reads-as="(up|down)', page), "a run alone read as a change"
assert 'id="not-judged"' in page and "--group RUN [RUN...]" in page, "no word of how to take runs that can be judged"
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
# The third run counts as the first: its figures stay, up to rounding; no
# run alone is judged.
assert all(f["runs"][2]["reads_as"] in ("not judged", "unknown") for f in d["figures"]), d["figures"][0]
assert all(f["runs"][2]["change_percent"] is None or abs(f["runs"][2]["change_percent"]) < 5
           for f in d["figures"]), [f for f in d["figures"] if abs(f["runs"][2]["change_percent"] or 0) >= 5][:2]
PY
report --compare "$before" "$after" "$pending"
expect_in "$OUT" "BIOS changes are pending a restart: these figures show the settings in force" "three runs: pending line"

# Groups of three runs each, every run one sample (the mean of its periods,
# as its periods_summary gives it): rates about 10 % apart, with a little
# spread inside each group, read as a large rise on every bandwidth row;
# groups of runs at one rate read the same; the threshold of a large change
# is the one asked for.
group_runs() { # group_runs <machine> <rate>... : the results directories, one run a rate
    local machine=$1 rate
    shift
    for rate in "$@"; do
        run_ostrum "$machine" "* * $rate" -m bandwidth -t 1 -i 1
        [ "$status" -eq 0 ] && results
    done
}
mapfile -t low < <(group_runs q60-bios-before 100000 101000 99000)
mapfile -t high < <(group_runs q60-bios-before 110000 111000 109000)
mapfile -t steady < <(group_runs q60-bios-before 10000 10000 10000)
mapfile -t steady2 < <(group_runs q60-bios-before 10000 10000 10000)
[ "${#low[@]}${#high[@]}${#steady[@]}${#steady2[@]}" = 3333 ] || fail "the runs of the groups did not all end well"
# <what>|<arguments after --compare>|<expected reading of every bandwidth row>|<min_change_percent>
grouped=(
    "rates 10 % apart|--group ${low[*]} --group ${high[*]}|up-large|5"
    "rates 10 % apart, falling|--group ${high[*]} --group ${low[*]}|down-large|5"
    "rates 10 % apart, 15 % asked to be large|--group ${low[*]} --group ${high[*]} --min-change 15|up|15"
    "identical groups|--group ${steady[*]} --group ${steady2[*]}|same|5"
    "one run a side|${low[0]} ${high[0]}|not judged|5"
    "a run alone against a group|${low[0]} --group ${high[*]}|not judged|5"
)
for row in "${grouped[@]}"; do
    IFS='|' read -r what args reads minimum <<<"$row"
    # shellcheck disable=SC2086
    report --compare $args --json -o "$SCRATCH/groups.json"
    [ "$STATUS" -eq 0 ] || { fail "$what: status $STATUS ($ERR)"; continue; }
    python3 - "$SCRATCH/groups.json" "$reads" "$minimum" <<'PY' || fail "groups: $what"
import json, sys
d = json.load(open(sys.argv[1]))
reads, minimum = sys.argv[2], float(sys.argv[3])
assert d["comparison_version"] == 2 and d["min_change_percent"] == minimum, (d["comparison_version"], d["min_change_percent"])
rows = [f for f in d["figures"] if f["report"] == "Cache and DDR Bandwidth"]
assert len(rows) >= 12, len(rows)
for f in rows:
    base, other = f["groups"]
    where = (f["row"], f.get("label", f["column"]))
    assert other["reads_as"] == reads, (where, other)
    assert base["samples"] == len(d["groups"][0]["runs"]) and other["samples"] == len(d["groups"][1]["runs"]), where
    assert "reads_as" not in base and abs(base["mean"] - sum(base["values"]) / len(base["values"])) < 1e-9, (where, base)
    if reads in ("up-large", "up"):
        assert 0 < other["ci_low"] <= other["change"] <= other["ci_high"], (where, other)
        assert 5 < other["change_percent"] < 15, (where, other)
    if reads == "down-large":
        assert other["ci_high"] < 0, (where, other)
    if reads == "same":
        assert other["change"] == 0 and other["ci_low"] == other["ci_high"] == 0, (where, other)
    # Every run of the other group carries its group's reading.
    in_other = [r for r, run in zip(d["runs"], f["runs"]) if r["group"] == 1]
    assert all(run["reads_as"] == reads for r, run in zip(d["runs"], f["runs"]) if r["group"] == 1), where
    assert all("reads_as" not in run for r, run in zip(d["runs"], f["runs"]) if r["group"] == 0), where
# A run's value is the mean of its periods, as its own periods_summary gives it.
first = d["runs"][0]["directory"]
summary = json.load(open(first + "/perf_info.json"))["periods_summary"]
for r in summary["reports"]:
    for s in r["figures"]:
        for f in d["figures"]:
            if (f["report"], f["part"], f["row"], f["column"], f.get("die")) == (r["report"], r["part"], s["row"], s["column"], s.get("die")):
                assert f["runs"][0]["value"] == s["mean"], (f["row"], f["runs"][0]["value"], s["mean"])
PY
done
report --compare --group "${low[@]}" --group "${high[@]}" -o "$SCRATCH/groups.html"
[ "$STATUS" -eq 0 ] || fail "groups page: status $STATUS ($ERR)"
python3 - "$SCRATCH/groups.html" <<'PY' || fail "groups page"
import re, sys
page = open(sys.argv[1]).read()
assert "<th>group 1: runs 1, 2, 3 (base)</th><th>group 2: runs 4, 5, 6</th>" in page
cells = re.findall(r'<td class="num ([a-z-]+)" data-reads-as="([a-z -]+)">([^<]*)<br>([^<]*)<br>', page)
assert len(cells) >= 12 and {c[0] for c in cells} == {"up-large"}, cells[:3]
assert all(re.fullmatch(r"\+[0-9.]+ \(\+[0-9.]+ %\), 99 % interval \[\+[0-9.]+, \+[0-9.]+\], n = 3 against 3", c[3])
           for c in cells), cells[:3]
assert "99 % confidence interval" in page and "not the running Total Average" in page
assert 'id="not-judged"' not in page
PY

# A group whose runs were not taken alike is refused with one line naming
# the field, status 1, nothing written; the same runs as groups of their
# own compare.
run_ostrum q60-bios-after '* * 100000' -m bandwidth -t 1 -i 1
bios=$(results)
run_ostrum q60-bios-before '* * 100000' -m bandwidth -t 1 -i 1 -c 0
cpus=$(results)
run_ostrum q60-bios-before '* * 100000' -m bandwidth -t 2 -i 1
periods=$(results)
unlike=(
    "a BIOS setting|$bios|firmware_attributes.quendar-bios.attributes.HwPrefetcher (Disabled against Enabled)"
    "another scope (-c)|$cpus|options.cpu (0 against -1)"
    "more periods|$periods|options.periods (2 against 1)"
)
for row in "${unlike[@]}"; do
    IFS='|' read -r what odd field <<<"$row"
    rm -f "$SCRATCH/unlike.json"
    report --compare --group "${low[0]}" "${low[1]}" "$odd" --group "${high[@]}" --json -o "$SCRATCH/unlike.json"
    expect_status 1 "$what"
    expect_in "$ERR" "group 1 holds runs not taken alike: $odd differs from ${low[0]} in $field" "$what"
    [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "$what: more than one line: $ERR"
    [ ! -e "$SCRATCH/unlike.json" ] || fail "$what: a comparison was written"
    report --compare "${low[0]}" "$odd" --json -o "$SCRATCH/unlike.json"
    expect_status 0 "$what, as runs alone"
done
# The command line of groups: one line and status 1 for what does not read.
bad_lines=(
    "a group without runs|--group --group ${low[0]} ${high[0]}|--group takes one run or more"
    "one group only|--group ${low[*]}|two groups"
    "a run twice in a group|--group ${low[0]} ${low[0]} --group ${high[0]}|twice"
    "a threshold that is no number|${low[0]} ${high[0]} --min-change five|--min-change takes one PERCENT"
)
for row in "${bad_lines[@]}"; do
    IFS='|' read -r what args needle <<<"$row"
    # shellcheck disable=SC2086
    report --compare $args
    expect_status 1 "$what"
    expect_in "$ERR" "$needle" "$what"
    [ "$(printf '%s\n' "$ERR" | wc -l)" -eq 1 ] || fail "$what: more than one line: $ERR"
done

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
    # Groups of three before and after the BIOS change: what changed, and
    # figures read by the rule.
    mapfile -t after3 < <(group_runs q60-bios-after 110000 111000 109000)
    [ "${#after3[@]}" -eq 3 ] || fail "the runs after the BIOS change did not all end well"
    report --compare --group "${low[@]}" --group "${after3[@]}" -o "$SCRATCH/groups-browser.html"
    [ "$STATUS" -eq 0 ] || fail "groups across the BIOS change: status $STATUS ($ERR)"
    profile=$(mktemp -d "$SCRATCH/chromium.XXXXXX")
    timeout 120 "$browser" "${CHROMIUM_FLAGS[@]}" --user-data-dir="$profile" \
        --dump-dom "file://$SCRATCH/groups-browser.html" >"$SCRATCH/dom.html" 2>"$SCRATCH/chromium.err" ||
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
